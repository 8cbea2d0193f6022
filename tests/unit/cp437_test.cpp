/*
 * Checks the code page 437 table against known glyphs, then checks that the reverse lookup gives
 * back each code from 1 to 255 and refuses characters outside the set.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>

namespace tonebank::console {
namespace {

TEST(Cp437, GlyphsOfTheCodesTheScreensUse) {
    struct Case {
        int code;
        char32_t glyph;
    };
    const Case cases[] = {
        {0, U'\0'},  {1, U'☺'},   {2, U'☻'},        {3, U'♥'},   {13, U'♪'},  {31, U'▼'},
        {32, U' '},  {65, U'A'},  {127, U'⌂'},      {130, U'é'}, {156, U'£'}, {176, U'░'},
        {177, U'▒'}, {186, U'║'}, {187, U'╗'},      {188, U'╝'}, {200, U'╚'}, {201, U'╔'},
        {205, U'═'}, {219, U'█'}, {255, U'\u00A0'},
    };
    for (const Case& c : cases) EXPECT_EQ(kCp437ToUnicode[c.code], c.glyph) << c.code;
}

TEST(Cp437, EveryCodeRoundTripsThroughUnicode) {
    // Code 0 stays out of the round trip; its entry is the NUL character.
    for (int code = 1; code < 256; ++code) {
        auto back = unicodeToCp437(kCp437ToUnicode[code]);
        ASSERT_TRUE(back.has_value()) << code;
        EXPECT_EQ(*back, code);
    }
}

TEST(Cp437, CharactersOutsideTheSetHaveNoCode) {
    EXPECT_FALSE(unicodeToCp437(U'€').has_value());
    // Code 7 has a glyph of its own in the table, so the control character U+0007 finds no code.
    EXPECT_FALSE(unicodeToCp437(U'\x07').has_value());
    EXPECT_FALSE(unicodeToCp437(U'日').has_value());
    EXPECT_EQ(unicodeToCp437(U'ü'), 129);
}

}  // namespace
}  // namespace tonebank::console
