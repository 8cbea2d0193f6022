/*
 * Checks how textToNumber turns typed text into a double: it reads the longest number the text
 * begins with and ignores the rest, giving 0 when there is none. Two tables feed one parameterised
 * test, one for decimal text and one for the & forms. The separate tests cover minus zero and
 * values too large for a double, where the caller's range test must still be able to refuse the
 * result.
 */
#include "editor/text_to_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tonebank::editor {
namespace {

struct NumberCase {
    std::string text;
    double expected;
};

class TextToNumberReads : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TextToNumberReads, TheNumberTheTextBeginsWith) {
    const NumberCase& c = GetParam();
    EXPECT_DOUBLE_EQ(textToNumber(c.text), c.expected) << '"' << c.text << '"';
}

// Blanks are skipped even between digits, so "1 2" is 12. E and D both start an exponent, and one
// without digits is dropped, so "1e+" is 1. Reading stops at the first character that does not
// fit: "1.2.3" gives 1.2.
INSTANTIATE_TEST_SUITE_P(
    Decimal, TextToNumberReads,
    ::testing::Values(NumberCase{"", 0}, NumberCase{"abc", 0}, NumberCase{"1 2", 12},
                      NumberCase{" 1 2", 12}, NumberCase{"   7", 7}, NumberCase{"- 3", -3},
                      NumberCase{"1e4", 10000}, NumberCase{"6.5E2", 650}, NumberCase{"1d2", 100},
                      NumberCase{"1D2", 100}, NumberCase{"1E-2", 0.01}, NumberCase{"1e+2", 100},
                      NumberCase{"1 e 2", 100}, NumberCase{"1e", 1}, NumberCase{"1e+", 1},
                      NumberCase{"12x", 12}, NumberCase{"-1", -1}, NumberCase{"+7", 7},
                      NumberCase{"--1", 0}, NumberCase{"65536", 65536}, NumberCase{".5", 0.5},
                      NumberCase{"5.", 5}, NumberCase{".", 0}, NumberCase{"1.2.3", 1.2},
                      NumberCase{"2.5", 2.5}, NumberCase{"e5", 0}, NumberCase{"00012", 12},
                      NumberCase{"65535.0", 65535}, NumberCase{"0.0000000000000000000000001e25", 1},
                      NumberCase{"1e-400", 0}, NumberCase{"0e999999", 0}));

// &H reads hexadecimal, and & alone or &O reads octal: "&178" stops at the 8 and gives 1 x 8 + 7 =
// 15. Blanks may come before the & but not after the prefix, so "&H 1" is 0.
INSTANTIATE_TEST_SUITE_P(
    Ampersand, TextToNumberReads,
    ::testing::Values(NumberCase{"&HFF", 255}, NumberCase{"&hff", 255}, NumberCase{"&HFFFF", 65535},
                      NumberCase{"&H1g", 1}, NumberCase{"&H", 0}, NumberCase{"&H 1", 0},
                      NumberCase{"  &H10", 16}, NumberCase{"&17", 15}, NumberCase{"&o17", 15},
                      NumberCase{"&O17", 15}, NumberCase{"&O", 0}, NumberCase{"&8", 0},
                      NumberCase{"&178", 15}, NumberCase{"&", 0}, NumberCase{"&-1", 0}));

TEST(TextToNumber, MinusZeroIsZero) {
    double value = textToNumber("-0");
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(value >= 0.0);  // the range test admits it
}

TEST(TextToNumber, NumbersBeyondADoubleAreInfiniteSoARangeTestRefusesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(textToNumber("1e400"), inf);
    EXPECT_EQ(textToNumber("-1e400"), -inf);
    // The exponent itself is too long for any built-in integer type, yet it must not wrap round to
    // a small or negative one.
    EXPECT_EQ(textToNumber("1e99999999999999999999999"), inf);
    EXPECT_EQ(textToNumber("9" + std::string(400, '9')), inf);
}

TEST(TextToNumber, LongAmpersandNumbersGrowWithoutWrapping) {
    double twenty = textToNumber("&HFFFFFFFFFFFFFFFFFFFF");
    EXPECT_TRUE(std::isfinite(twenty));
    // Twenty F digits are 2^80 - 1, which a double cannot hold exactly, hence the tolerance.
    EXPECT_NEAR(twenty, std::ldexp(1.0, 80), std::ldexp(1.0, 30));
    // 300 hexadecimal digits come to about 2^1200, beyond the double limit of about 2^1024.
    EXPECT_EQ(textToNumber("&H" + std::string(300, 'F')), std::numeric_limits<double>::infinity());
    EXPECT_GT(textToNumber("&" + std::string(30, '7')), 65535.0);
}

}  // namespace
}  // namespace tonebank::editor
