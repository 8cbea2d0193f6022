// Names from outside on the way to a terminal: every control byte becomes a glyph, the rest stays
// readable.
#include "console/shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonebank::console {
namespace {

TEST(ShownText, ASoundsNameShowsEachByteAsItsCp437Glyph) {
    using namespace std::string_literals;
    EXPECT_EQ(cp437Glyphs("\x1b]0;pwned\x07"s), "\u2190]0;pwned\u2022");
    EXPECT_EQ(cp437Glyphs("A\x01\x7f\x82\xdb\0\0"s), "A\u263a\u2302\u00e9\u2588  ");
}

TEST(ShownText, AFileNameKeepsItsUtf8AndShowsControlsAndStrayBytesAsGlyphs) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"banks/SOUNDS.CK1", "banks/SOUNDS.CK1"},
        {"\u00dcber/\u00e9t\u00e9.ck1", "\u00dcber/\u00e9t\u00e9.ck1"},
        {"x\x1b[31mred\x1b]0;t\x07", "x\u2190[31mred\u2190]0;t\u2022"},  // ESC, BEL
        {"a\nb\tc\rd"s, "a\u25d9b\u25cbc\u266ad"},
        {"\xc2\x9b"
         "31m",
         "\u252c\u00a231m"},  // a C1 control (CSI) spelt in UTF-8
        {"\xff\xfe"
         "ok",
         "\u00a0\u25a0ok"},                  // bytes that are not UTF-8
        {"end\xe2\x82", "end\u0393\u00e9"},  // a sequence cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownText(c.text), c.shown) << c.text;
    }
}

}  // namespace
}  // namespace tonebank::console
