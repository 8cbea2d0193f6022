/*
 * Checks the two text dumps of a screen: plain UTF-8, and the same with ANSI colour codes. Each
 * test writes a few cells and compares the dump with the exact string expected. Rows are joined by
 * newlines with none after the last, and blanks at a row's end are dropped unless, in the coloured
 * dump, they stand on a background other than black.
 */
#include "console/screen_dump.h"

#include <gtest/gtest.h>

#include <string>

namespace tonebank::console {
namespace {

const std::string kEmptyRows(kRows - 1, '\n');  // the separators of the rows below row 1

std::string firstRow(const std::string& dump) {
    return dump.substr(0, dump.find('\n'));
}

TEST(DumpText, BlankScreenIsTwentyFiveEmptyRows) {
    TextScreen s;
    EXPECT_EQ(dumpText(s), kEmptyRows);
    EXPECT_EQ(dumpAnsi(s), kEmptyRows);
}

TEST(DumpText, ShowsCp437AsUtf8WithCodeZeroAsASpaceAndTrimsTrailingSpaces) {
    TextScreen s;
    s.moveTo(1, 1);
    s.write(std::string("\xC9\xCD", 2) + std::string(1, '\0') + "A\x01\xB1", Controls::show);
    s.write(std::string(3, '\0'), Controls::show);  // blank cells at the end go as well
    s.moveTo(25, 80);
    s.write("\xDB");
    EXPECT_EQ(dumpText(s),
              "\u2554\u2550 A\u263A\u2592" + kEmptyRows + std::string(79, ' ') + "\u2588");
}

TEST(DumpAnsi, WritesACodeOnlyWhereAColourChangesAndResetsAtTheRowEnd) {
    TextScreen s;
    s.moveTo(1, 1);
    s.setColors(14, 1);
    s.write("AB");
    // Passing no background keeps the one in force, so C changes only its foreground and needs the
    // single code 31.
    s.setColors(4, std::nullopt);
    s.write("C");
    s.setColors(4, 6);
    s.write("D");
    s.moveTo(2, 1);
    s.write("E");  // the same colours as the cell before: the new row states them again
    // The newline between rows 1 and 2 is already written out, so one of the 24 separators is
    // taken off.
    EXPECT_EQ(dumpAnsi(s),
              "\x1b[93;44mAB\x1b[31mC\x1b[43mD\x1b[0m\n\x1b[31;43mE\x1b[0m" + kEmptyRows.substr(1));
}

TEST(DumpAnsi, MapsEachPcColourToItsAnsiCode) {
    struct Case {
        int colour;
        int foregroundCode;
        int backgroundCode;  // of the colour AND 7, the background a cell can have
    };
    const Case cases[] = {
        {0, 30, 40},  {1, 34, 44},  {2, 32, 42},  {3, 36, 46},  {4, 31, 41},  {5, 35, 45},
        {6, 33, 43},  {7, 37, 47},  {8, 90, 40},  {9, 94, 44},  {10, 92, 42}, {11, 96, 46},
        {12, 91, 41}, {13, 95, 45}, {14, 93, 43}, {15, 97, 47},
    };
    for (const Case& c : cases) {
        TextScreen s;
        s.moveTo(1, 1);
        // The foreground uses all sixteen colours, the background only the low three bits: 12
        // gives 91 for bright red in front and 12 AND 7 = 4, so 41, behind.
        s.setColors(c.colour, c.colour);
        s.write("x");
        EXPECT_EQ(firstRow(dumpAnsi(s)), "\x1b[" + std::to_string(c.foregroundCode) + ";" +
                                             std::to_string(c.backgroundCode) + "mx\x1b[0m")
            << "colour " << c.colour;
    }
}

TEST(DumpAnsi, KeepsTrailingBlanksOnAColourButNotOnBlack) {
    TextScreen s;
    s.moveTo(1, 1);
    s.write("a");
    s.setColors(std::nullopt, 4);
    s.write("  ");
    s.setColors(std::nullopt, 0);
    s.write("   ");
    EXPECT_EQ(firstRow(dumpAnsi(s)), "\x1b[37;40ma\x1b[41m  \x1b[0m");
    EXPECT_EQ(firstRow(dumpText(s)), "a");
}

TEST(DumpAnsi, TurnsBlinkOnAndOff) {
    TextScreen s;
    s.moveTo(1, 1);
    // Adding 16 to a foreground asks for blink, written as code 5. Going back to plain 7 needs
    // only code 25, since the colours stay the same.
    s.setColors(7 + 16, 0);
    s.write("b");
    s.setColors(7, std::nullopt);
    s.write("n");
    EXPECT_EQ(firstRow(dumpAnsi(s)), "\x1b[37;40;5mb\x1b[25mn\x1b[0m");
}

}  // namespace
}  // namespace tonebank::console
