/*
 * Runs editLine on scripted keys and checks the text, caret, cursor shape and colours it leaves.
 * The host feeds the keys and records the screen at each wait, so a test can look at what was
 * shown just before a given key was read. The parameterised cases look at the last wait; the later
 * tests look at earlier waits or at the console's screen after the call.
 */
#include "editor/edit_line.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/key_script.h"

namespace tonebank::editor {
namespace {

using testing::RecordingHost;

constexpr int kColumn = 67;
constexpr int kRow = 22;
constexpr int kWidth = 5;

enum class Shape { thin, block };

struct EditCase {
    const char* name;
    std::string initial;
    std::string keys;  // key script; its last key ends the edit
    std::string expected;
    int caretAtLastWait;  // cursor column - field column while waiting for the ending key
    Shape shapeAtLastWait;
    int ending;
};

std::ostream& operator<<(std::ostream& out, const EditCase& c) {
    return out << c.name;
}

class EditLineCase : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditLineCase, LeavesTheTextCaretAndCursorShape) {
    const EditCase& c = GetParam();
    RecordingHost host(c.keys);
    console::Console console(host);
    std::string text = c.initial;

    // The column comes before the row here, while the screen's moveTo and cell take the row first.
    int ending = editLine(console, kColumn, kRow, kWidth, text);

    EXPECT_EQ(ending, c.ending);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(host.pending(), 0u) << "keys left after the ending key";
    ASSERT_FALSE(host.waits().empty());
    const console::TextScreen& last = host.waits().back();
    EXPECT_EQ(last.row(), kRow);
    EXPECT_EQ(last.column() - kColumn, c.caretAtLastWait);
    EXPECT_TRUE(last.cursor().visible);
    int start = c.shapeAtLastWait == Shape::thin ? 7 : 0;
    EXPECT_EQ(last.cursor().startLine, start);
    EXPECT_EQ(last.cursor().stopLine, 8);
}

// In InsertInTheMiddle the caret goes from 2 to 1 on Left, and typing b there gives "abc" with the
// caret at 2. A full field refuses an insert, but overwriting before the end still works because
// the length stays at 5: x over the a of "abcde" gives "xbcde", while at the end x is dropped. Up
// and Down end the edit with their scan codes, 72 and 80.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditLineCase,
    ::testing::Values(
        EditCase{"EnterOnEmpty", "", "<Enter>", "", 0, Shape::thin, 13},
        EditCase{"ReentryTypesAfterTheText", "12", "3<Enter>", "123", 3, Shape::thin, 13},
        EditCase{"EscapeKeepsTheTypedText", "", "77<Esc>", "77", 2, Shape::thin, 27},
        EditCase{"UpEnds", "4", "<Up>", "4", 1, Shape::thin, 72},
        EditCase{"DownEnds", "4", "<Down>", "4", 1, Shape::thin, 80},
        EditCase{"InsertIntoFullTextAtEnd", "abcde", "x<Enter>", "abcde", 5, Shape::thin, 13},
        EditCase{"InsertIntoFullTextAtStart", "abcde", "<Home>x<Enter>", "abcde", 0, Shape::thin,
                 13},
        EditCase{"InsertInTheMiddle", "ac", "<Left>b<Enter>", "abc", 2, Shape::thin, 13},
        EditCase{"OverwriteReplaces", "abc", "<Ins><Home><Right>x<Enter>", "axc", 2, Shape::block,
                 13},
        EditCase{"OverwriteAtTheEndAppends", "abc", "<Ins>x<Enter>", "abcx", 4, Shape::block, 13},
        EditCase{"OverwriteFullTextAtStart", "abcde", "<Ins><Home>x<Enter>", "xbcde", 1,
                 Shape::block, 13},
        EditCase{"OverwriteFullTextAtEnd", "abcde", "<Ins>x<Enter>", "abcde", 5, Shape::block, 13},
        EditCase{"InsertTwiceIsInsertAgain", "ab", "<Ins><Ins><Home>x<Enter>", "xab", 1,
                 Shape::thin, 13},
        EditCase{"BackspaceAtTheStart", "abc", "<Home><BS><Enter>", "abc", 0, Shape::thin, 13},
        EditCase{"BackspaceInTheMiddle", "abc", "<Left><BS><Enter>", "ac", 1, Shape::thin, 13},
        EditCase{"DeleteAtTheEnd", "abc", "<Del><Enter>", "abc", 3, Shape::thin, 13},
        EditCase{"HomeThenDelete", "abc", "<Home><Del><Enter>", "bc", 0, Shape::thin, 13},
        EditCase{"LeftStopsAtTheStart", "ab", "<Left><Left><Left>x<Enter>", "xab", 1, Shape::thin,
                 13},
        EditCase{"RightStopsAtTheEnd", "ab", "<Home><Right><Right><Right>x<Enter>", "abx", 3,
                 Shape::thin, 13},
        EditCase{"EndGoesPastTheLastCharacter", "abc", "<Home><End><BS><Enter>", "ab", 2,
                 Shape::thin, 13},
        EditCase{"TabAndOtherControlsAreIgnored", "ab", "<Tab><1><31><Enter>", "ab", 2, Shape::thin,
                 13},
        EditCase{"FunctionAndPageKeysAreIgnored", "ab", "<F1><PgUp><PgDn><Enter>", "ab", 2,
                 Shape::thin, 13},
        EditCase{"HighCodesAreTypedLikeLetters", "", "<130><255><Enter>", "\x82\xff", 2,
                 Shape::thin, 13},
        EditCase{"SpaceIsTyped", "1", " 2<Enter>", "1 2", 3, Shape::thin, 13},
        EditCase{"TooLongTextIsCutToTheField", "1234567", "<Enter>", "12345", 5, Shape::thin, 13}),
    [](const auto& param) { return std::string(param.param.name); });

// The field's five cells as the screen shows them.
std::string fieldText(const console::TextScreen& screen) {
    // Columns count from 1 and the string from 0, so the field starts at index 66.
    return screen.rowText(kRow).substr(kColumn - 1, kWidth);
}

TEST(EditLine, OpensAsFiveLightGreyOnMagentaCellsWithTheThinCursorOnTheFirst) {
    RecordingHost host("<Enter>");
    console::Console console(host);
    // Seven marks from column 66 to 72 cover the field and one cell on each side, which shows that
    // the field is cleared and its neighbours are left alone.
    console.screen().moveTo(kRow, kColumn - 1);
    console.screen().write("=======");  // the frame's edge around the field
    std::string text;

    editLine(console, kColumn, kRow, kWidth, text);

    ASSERT_EQ(host.waits().size(), 1u);
    const console::TextScreen& open = host.waits().front();
    EXPECT_EQ(fieldText(open), "     ");
    for (int column = kColumn; column < kColumn + kWidth; ++column) {
        EXPECT_EQ(open.cell(kRow, column).fg, 7);
        EXPECT_EQ(open.cell(kRow, column).bg, 5);  // 13 shows as magenta
    }
    EXPECT_EQ(open.cell(kRow, kColumn - 1).ch, '=');
    EXPECT_EQ(open.cell(kRow, kColumn + kWidth).ch, '=');
    EXPECT_EQ(open.row(), kRow);
    EXPECT_EQ(open.column(), kColumn);
    EXPECT_EQ(open.cursor(), (console::CursorShape{true, 7, 8}));
}

TEST(EditLine, EveryKeyRedrawsTheTextAndPlacesTheCursorAtTheCaret) {
    RecordingHost host("abc<Tab><BS><Home><Del><Enter>");
    console::Console console(host);
    std::string text;

    editLine(console, kColumn, kRow, kWidth, text);

    // Each entry is the screen before the key in the same position is read, so the first is the
    // empty field. Tab changes nothing, which is why "abc" appears twice; Home moves only the
    // caret, and Del then removes the a.
    const char* shown[] = {"     ", "a    ", "ab   ", "abc  ", "abc  ", "ab   ", "ab   ", "b    "};
    int caret[] = {0, 1, 2, 3, 3, 2, 0, 0};
    ASSERT_EQ(host.waits().size(), std::size(shown));
    for (std::size_t i = 0; i < std::size(shown); ++i) {
        EXPECT_EQ(fieldText(host.waits()[i]), shown[i]) << "wait " << i;
        EXPECT_EQ(host.waits()[i].column(), kColumn + caret[i]) << "wait " << i;
    }
}

TEST(EditLine, LeavesTheTextDrawnTheCursorHiddenAndTheColoursSevenOnThirteen) {
    RecordingHost host("4<Ins>2<Esc>");
    console::Console console(host);
    // Starting from colours other than 7 on 13 shows that the call itself sets them.
    console.screen().setColors(15, 1);
    std::string text = "1";

    int ending = editLine(console, kColumn, kRow, kWidth, text);

    const console::TextScreen& screen = console.screen();
    EXPECT_EQ(ending, 27);
    // 4 is inserted after the 1, and 2, typed in overwrite mode at the end, is appended as there
    // is nothing to replace.
    EXPECT_EQ(text, "142");
    EXPECT_EQ(fieldText(screen), "142  ");
    EXPECT_EQ(screen.cell(kRow, kColumn).fg, 7);
    EXPECT_EQ(screen.cell(kRow, kColumn).bg, 5);
    EXPECT_FALSE(screen.cursor().visible);
    EXPECT_EQ(screen.foreground(), 7);
    // The current background stays 13 although the cell painted with it reads back as 5.
    EXPECT_EQ(screen.background(), 13);
}

TEST(EditLine, AFullTextPutsTheCursorOnTheCellRightOfTheField) {
    RecordingHost host("<Enter>");
    console::Console console(host);
    std::string text = "65535";

    editLine(console, kColumn, kRow, kWidth, text);

    // With five characters the caret is 5, so the cursor stands on column 72, one past the field's
    // last column.
    EXPECT_EQ(host.waits().front().column(), kColumn + kWidth);
    EXPECT_EQ(host.waits().front().cell(kRow, kColumn + kWidth).bg, 0);  // outside the field
}

TEST(EditLine, EachCallStartsInInsertModeWithTheCaretAtTheEnd) {
    // Both calls read from this one script: the first takes Ins and Up, the second Home, 9 and
    // Enter.
    RecordingHost host("<Ins><Up><Home>9<Enter>");
    console::Console console(host);
    std::string text = "12";

    EXPECT_EQ(editLine(console, kColumn, kRow, kWidth, text), 72);
    EXPECT_EQ(host.waits().back().cursor().startLine, 0);  // overwrite mode when Up came
    EXPECT_EQ(editLine(console, kColumn, kRow, kWidth, text), 13);
    // Had overwrite mode carried over, 9 would have replaced the 1 and given "92".
    EXPECT_EQ(text, "912");
    // Waits 0 and 1 belong to the first call, so wait 2 is the second call's opening screen.
    EXPECT_EQ(host.waits()[2].column(), kColumn + 2);
    EXPECT_EQ(host.waits()[2].cursor().startLine, 7);
}

}  // namespace
}  // namespace tonebank::editor
