// The terminal changing size under the program: the notice while it is too small, and the whole
// screen drawn again once there is room; the same after a stop signal that the run goes on from.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tonebank_e2e.h"

namespace tonebank::e2e {
namespace {

using testing::makeBankFile;

using Cells = std::vector<Cell>;

Cells screenCells(const Session& session) {
    Cells cells;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) cells.push_back(session.cellAt(r, c));
    }
    return cells;
}

// Where two screens first differ, for a failure's message.
std::string firstDifference(const Cells& expected, const Cells& actual) {
    for (std::size_t k = 0; k < expected.size() && k < actual.size(); ++k) {
        if (expected[k] == actual[k]) continue;
        return "row " + std::to_string(k / kColumns + 1) + ", column " +
               std::to_string(k % kColumns + 1) + ": " + ::testing::PrintToString(actual[k]) +
               " instead of " + ::testing::PrintToString(expected[k]);
    }
    return "no cell differs";
}

// Cells outside the program's 80x25 that show anything but a blank in the terminal's colours.
int markedCellsOutside(const Session& session, int rows, int columns) {
    int marked = 0;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            if ((r > kRows || c > kColumns) && session.cellAt(r, c) != Cell{}) ++marked;
        }
    }
    return marked;
}

using Resize = TonebankE2eTest;

// The notice covers what was drawn, so only a complete repaint brings every cell back; and the
// screen before it was drawn change by change, so the two ways of drawing must agree.
TEST_F(Resize, AfterTheTooSmallNoticeTheWholeScreenIsDrawnAgain) {
    writeBank(makeBankFile({{"FIRSTSND", {0x1234, 0x0000, 0x08FE}, 3, 1}}));
    ASSERT_NO_FATAL_FAILURE(startPastTitle());
    ASSERT_TRUE(session().waitForIdle());
    session().sendText("\t");  // the visualisation, whose graph reaches across the screen
    ASSERT_TRUE(session().waitForIdle());
    const Cells shown = screenCells(session());

    struct Size {
        int rows, columns;
    };
    for (const Size enlarged : {Size{25, 80}, Size{31, 100}}) {
        SCOPED_TRACE(std::to_string(enlarged.columns) + "x" + std::to_string(enlarged.rows));
        session().resize(20, 60);
        ASSERT_TRUE(session().waitForText(
            1, 1, "Tonebank needs a terminal of at least 80x25; this one is"));
        ASSERT_TRUE(session().waitForIdle());

        session().resize(enlarged.rows, enlarged.columns);
        EXPECT_TRUE(session().waitFor([&] { return screenCells(session()) == shown; },
                                      "every cell of the screen as it was"));
        ASSERT_TRUE(session().waitForIdle());
        EXPECT_EQ(markedCellsOutside(session(), enlarged.rows, enlarged.columns), 0);
    }
}

// SIGTSTP (kill -TSTP) hands the terminal back to the shell, whose screen it shows; when the run
// goes on, the editor's screen comes back whole before any key is typed.
TEST_F(Resize, AfterAStopTheWholeScreenIsDrawnAgain) {
    writeBank(makeBankFile({{"FIRSTSND", {0x1234, 0x0000, 0x08FE}, 3, 1}}));
    ASSERT_NO_FATAL_FAILURE(startPastTitle());
    ASSERT_TRUE(session().waitForIdle());
    session().sendText("\t");
    ASSERT_TRUE(session().waitForIdle());
    const Cells shown = screenCells(session());
    const std::size_t before = session().output().size();

    session().process().kill(SIGTSTP);
    // A SIGCONT sent at once would throw the stop away unseen.
    ASSERT_TRUE(session().waitFor([&] { return session().output().size() > before; },
                                  "the terminal handed back"));
    session().process().kill(SIGCONT);
    EXPECT_TRUE(session().waitFor([&] { return screenCells(session()) == shown; },
                                  "every cell of the screen as it was, after the stop"))
        << firstDifference(shown, screenCells(session()));
    ASSERT_TRUE(session().waitForIdle());
    EXPECT_TRUE(session().altScreen());
}

TEST_F(Resize, EscapeOnTheNoticeEndsTheRunWithStatusZero) {
    const Bytes bank = makeBankFile({{"FIRSTSND", {0x1234, 0x0000, 0x08FE}, 3, 1}});
    writeBank(bank);
    LaunchOptions options = launchOptions();
    options.rows = 24;  // where many terminal windows open
    start(options);
    ASSERT_TRUE(session().waitForTextAnywhere("80x25")) << session().dump();
    ASSERT_TRUE(session().waitForIdle());
    const std::string notice = session().text(1) + session().text(2);
    EXPECT_NE(notice.find("this one is 80x24"), std::string::npos) << notice;
    EXPECT_NE(notice.find("Escape"), std::string::npos) << notice;

    session().sendEscape();

    EXPECT_EQ(session().waitForExit(), 0) << session().dump();
    EXPECT_FALSE(session().altScreen()) << "the alternate screen should be left";
    EXPECT_TRUE(session().cursorVisible()) << "the cursor should show again";
    for (int row = 1; row <= options.rows; ++row) {
        EXPECT_EQ(session().text(row).find_first_not_of(' '), std::string::npos) << "row " << row;
    }
    EXPECT_EQ(readBank(), bank);
}

}  // namespace
}  // namespace tonebank::e2e
