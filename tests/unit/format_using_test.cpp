/*
 * Checks formatUsing with number templates, where each # is a digit place, and with a text
 * template, where & stands for the whole string.
 */
#include "console/format_using.h"

#include <gtest/gtest.h>

namespace tonebank::console {
namespace {

TEST(FormatUsing, NumericTemplates) {
    struct Case {
        const char* templ;
        long value;
        const char* expected;
    };
    // A number is right-aligned in its places; one with too many digits is written whole after a
    // %, so 1000 in " ### " gives " %1000 ".
    const Case cases[] = {
        {"##", 7, " 7"},
        {"##", 12, "12"},
        {"##", 99, "99"},
        {"##", 100, "%100"},
        {" ### ", 0, "   0 "},
        {" ### ", 999, " 999 "},
        {" ### ", 1000, " %1000 "},
        {" ### ", 12345, " %12345 "},
        {" ##### ", 7, "     7 "},
        {" ##### ", 65535, " 65535 "},
        {" ##### ", 8224, "  8224 "},
        {" ##### ", 100000, " %100000 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatUsing(c.templ, c.value), c.expected) << c.templ << " " << c.value;
    }
}

TEST(FormatUsing, TextTemplateKeepsEveryByte) {
    EXPECT_EQ(formatUsing(" &", "NAME"), " NAME");
    // The length 4 keeps the two NULs, which a plain literal would lose.
    std::string name("AB\0\0", 4);
    EXPECT_EQ(formatUsing(" &", name), std::string(" AB\0\0", 5));
    EXPECT_EQ(formatUsing(" &", ""), " ");
}

}  // namespace
}  // namespace tonebank::console
