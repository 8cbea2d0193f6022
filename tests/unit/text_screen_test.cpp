/*
 * Drives an 80 by 25 text screen held in memory and reads back cells, rows, colours and cursor.
 * The screen keeps state between calls: the current colours, the cursor position and a wrap that
 * stays pending at column 81 after column 80 is written. Most tests therefore place the cursor
 * first, write, and then check where the text and the cursor ended up. Rows 1 to 24 scroll while
 * row 25 stays put. The last test covers numberText, which needs no screen.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fatal_error.h"

namespace tonebank::console {
namespace {

TEST(TextScreen, ColoursShowForegroundAnd15AndBackgroundAnd7) {
    TextScreen s;
    // Only the low three bits of a background count, so 13 & 7 gives 5. Foreground 7 is below 16
    // and does not blink.
    s.setColors(7, 13);
    s.moveTo(1, 1);
    s.write("A");
    EXPECT_EQ(s.cell(1, 1).fg, 7);
    EXPECT_EQ(s.cell(1, 1).bg, 5);  // magenta, not light magenta
    EXPECT_FALSE(s.cell(1, 1).blink);

    // 27 is 16 + 11: the low four bits give colour 11 and the 16 turns blinking on.
    s.setColors(27, std::nullopt);
    s.write("B");
    EXPECT_EQ(s.cell(1, 2).fg, 11);
    EXPECT_TRUE(s.cell(1, 2).blink);
    EXPECT_EQ(s.cell(1, 2).bg, 5);  // an omitted background keeps the current one
}

TEST(TextScreen, EightyCharactersOnRow24LeaveAPendingWrapThatTheNextCharacterScrolls) {
    TextScreen s;
    s.moveTo(1, 1);
    s.write("top");
    s.moveTo(24, 1);
    s.write(std::string(80, 'x'));
    EXPECT_EQ(s.row(), 24);
    EXPECT_EQ(s.column(), 81);
    EXPECT_EQ(s.rowText(1).substr(0, 3), "top");  // nothing scrolled yet

    // The pending wrap is carried out only now: rows 1 to 24 move up one, the x row lands in row
    // 23, and y goes to column 1 of row 24.
    s.write("y");
    EXPECT_EQ(s.row(), 24);
    EXPECT_EQ(s.column(), 2);
    EXPECT_EQ(s.cell(24, 1).ch, 'y');
    EXPECT_EQ(s.rowText(23), std::string(80, 'x'));
    EXPECT_NE(s.rowText(1).substr(0, 3), "top");
}

TEST(TextScreen, FitRuleStartsATooLongTextOnTheNextRow) {
    TextScreen s;
    s.moveTo(5, 75);
    // Ten characters from column 75 would end in column 84, so the whole text moves to row 6 and
    // columns 75 to 80 of row 5 stay blank.
    s.write("0123456789");
    EXPECT_EQ(s.cell(6, 1).ch, '0');
    EXPECT_EQ(s.cell(5, 75).ch, ' ');
    EXPECT_EQ(s.row(), 6);
    EXPECT_EQ(s.column(), 11);
}

TEST(TextScreen, FitRuleDoesNotApplyInColumnOneAndTheTextWraps) {
    TextScreen s;
    s.moveTo(3, 1);
    // 85 characters cannot fit in any row, so 80 fill row 3 and 5 go to row 4, leaving the cursor
    // in column 6.
    s.write(std::string(85, 'a'));
    EXPECT_EQ(s.row(), 4);
    EXPECT_EQ(s.column(), 6);
    EXPECT_EQ(s.cell(4, 5).ch, 'a');
}

TEST(TextScreen, ATextThatJustFitsDoesNotMove) {
    TextScreen s;
    s.moveTo(2, 71);
    // The last character lands in 71 + 10 - 1 = 80, the final column, so the fit rule leaves the
    // text where it is.
    s.write("0123456789");
    EXPECT_EQ(s.cell(2, 71).ch, '0');
    EXPECT_EQ(s.cell(2, 80).ch, '9');
    EXPECT_EQ(s.column(), 81);
}

TEST(TextScreen, NewLineOnRow25ScrollsRows1To24Only) {
    TextScreen s;
    s.moveTo(25, 1);
    s.write("bottom");
    s.moveTo(1, 1);
    s.write("first");
    s.moveTo(2, 1);
    s.write("second");
    s.moveTo(25, 10);
    // An empty line written on row 25 still scrolls: "first" leaves the top, "second" moves up to
    // row 1, and the cursor goes to row 24, not 25.
    s.writeLine("");
    EXPECT_EQ(s.row(), 24);
    EXPECT_EQ(s.column(), 1);
    EXPECT_EQ(s.rowText(1).substr(0, 6), "second");
    EXPECT_EQ(s.rowText(25).substr(0, 6), "bottom");
}

TEST(TextScreen, ScrollBlanksRow24InTheCurrentColours) {
    TextScreen s;
    s.setColors(14, 4);
    s.moveTo(24, 1);
    s.writeLine("line");
    EXPECT_EQ(s.rowText(23).substr(0, 4), "line");
    EXPECT_EQ(s.cell(24, 40).ch, ' ');
    EXPECT_EQ(s.cell(24, 40).bg, 4);
    EXPECT_EQ(s.cell(24, 40).fg, 14);
}

TEST(TextScreen, ClearScreenBlanksAllRowsInCurrentColoursAndHomesTheCursor) {
    TextScreen s;
    s.moveTo(25, 80);
    s.write("z");
    s.setColors(11, 0);
    s.clearScreen();
    EXPECT_EQ(s.cell(25, 80).ch, ' ');
    EXPECT_EQ(s.cell(25, 80).fg, 11);
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.column(), 1);
}

TEST(TextScreen, MoveToKeepsAnOmittedCoordinateAndEndsAPendingWrap) {
    TextScreen s;
    s.moveTo(10, 20);
    s.moveTo(std::nullopt, 5);
    EXPECT_EQ(s.row(), 10);
    EXPECT_EQ(s.column(), 5);
    s.moveTo(12, std::nullopt);
    EXPECT_EQ(s.row(), 12);
    EXPECT_EQ(s.column(), 5);
    s.moveTo(std::nullopt, 80);
    s.write("a");
    EXPECT_EQ(s.column(), 81);
    // The kept column is 80, not the pending 81, so b overwrites column 80 of row 13 instead of
    // wrapping to row 14.
    s.moveTo(13, std::nullopt);
    s.write("b");
    EXPECT_EQ(s.cell(13, 80).ch, 'b');
}

TEST(TextScreen, OutOfRangeArgumentsAreIllegalFunctionCalls) {
    struct Case {
        const char* name;
        void (*call)(TextScreen&);
    };
    // Each value lies just outside its range, such as row 0 and row 26 around the valid 1 to 25.
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    const Case cases[] = {
        {"row 0", [](TextScreen& s) { s.moveTo(0, 1); }},
        {"row 26", [](TextScreen& s) { s.moveTo(26, 1); }},
        {"column 81", [](TextScreen& s) { s.moveTo(1, 81); }},
        {"foreground 32", [](TextScreen& s) { s.setColors(32, 0); }},
        {"background 16", [](TextScreen& s) { s.setColors(0, 16); }},
        {"negative foreground", [](TextScreen& s) { s.setColors(-1, std::nullopt); }},
        {"visible 2", [](TextScreen& s) { s.setCursorShape(2); }},
        {"scan line 32", [](TextScreen& s) { s.setCursorShape(1, 32, 8); }},
    };
    for (const Case& c : cases) {
        TextScreen s;
        try {
            c.call(s);
            // A non-fatal failure, so the remaining cases still run and are reported by name.
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.message(), "Illegal function call") << c.name;
        }
    }
}

TEST(TextScreen, CursorShapeStartWithoutStopSetsBothAndHiddenStaysHidden) {
    TextScreen s;
    EXPECT_FALSE(s.cursor().visible);
    s.setCursorShape(1, 7, 8);
    EXPECT_EQ(s.cursor(), (CursorShape{true, 7, 8}));
    s.setCursorShape(0);
    EXPECT_EQ(s.cursor(), (CursorShape{false, 7, 8}));
    s.moveTo(3, 3);
    s.write("abc");
    EXPECT_FALSE(s.cursor().visible);
    // A start line without a stop line is used for both, giving 4 and 4 rather than keeping the
    // old stop of 8.
    s.setCursorShape(1, 4);
    EXPECT_EQ(s.cursor(), (CursorShape{true, 4, 4}));
}

TEST(TextScreen, ControlCodesActUnlessShown) {
    TextScreen s;
    s.moveTo(2, 1);
    // A carriage return also moves down a row, so b appears in row 3 and does not overwrite a.
    s.write("a\rb");
    EXPECT_EQ(s.cell(2, 1).ch, 'a');
    EXPECT_EQ(s.cell(3, 1).ch, 'b');

    s.moveTo(5, 1);
    s.write("a\rb", Controls::show);
    EXPECT_EQ(s.cell(5, 2).ch, 13);
    EXPECT_EQ(s.cell(5, 3).ch, 'b');

    s.moveTo(6, 1);
    // The explicit length 3 is needed because a string built from the bare literal would end at
    // the NUL.
    s.write(std::string("\0\x01\x1b", 3));  // NUL, 1 and 27 are no controls: they show
    EXPECT_EQ(s.cell(6, 1).ch, 0);
    EXPECT_EQ(s.cell(6, 2).ch, 1);
    EXPECT_EQ(s.cell(6, 3).ch, 27);
}

// The first position holds either a minus sign or a space.
TEST(NumberText, SignPositionDigitsAndTrailingSpace) {
    EXPECT_EQ(numberText(5), " 5 ");
    EXPECT_EQ(numberText(84), " 84 ");
    EXPECT_EQ(numberText(0), " 0 ");
    EXPECT_EQ(numberText(-2), "-2 ");
    EXPECT_EQ(numberText(-32768), "-32768 ");
}

}  // namespace
}  // namespace tonebank::console
