// The main screen on terminals without colour: what the colours set apart (the selected sound,
// the focused panel's frame, the sample under the cursor, the input field) still stands out,
// through bold and reverse video.
#include <gtest/gtest.h>

#include <string>

#include "main_screen.h"

namespace tonebank::e2e {
namespace {

using testing::makeBankFile;

constexpr CellLook kPlain{};
constexpr CellLook kReverse{false, false, true};
constexpr CellLook kBoldReverse{true, false, true};

constexpr int kListFrameColumn = 3;    // the sound list's left edge
constexpr int kGraphFrameColumn = 23;  // the visualisation's left edge

// Monochrome terminals that every Debian system knows.
class Monochrome : public MainScreenTest, public ::testing::WithParamInterface<const char*> {
  protected:
    ::testing::AssertionResult openOnTerminal() {
        LaunchOptions options = launchOptions();
        options.environment["TERM"] = GetParam();
        // Three samples of the same value: their markers share a row.
        return openWith(makeBankFile({{"FIRST", fileWords({30000, 30000, 30000})}, {"SECOND", {}}}),
                        options);
    }
    CellLook lookAt(int row, int column) { return session().lookAt(row, column); }
};

TEST_P(Monochrome, TheSelectedSoundAndTheFocusedFrameStandOut) {
    ASSERT_TRUE(openOnTerminal());
    const int firstRow = kFrameTopRow + 1;
    // The whole name, the space before it included, is a bar; the other rows are plain.
    for (int column = kListColumn + 2; column < kListColumn + 15; ++column) {
        EXPECT_EQ(lookAt(firstRow, column), kReverse) << "selected, column " << column;
        EXPECT_EQ(lookAt(firstRow + 1, column), kPlain) << "not selected, column " << column;
    }
    EXPECT_EQ(lookAt(kFrameTopRow, kListFrameColumn), kBoldReverse) << "the focused frame";
    EXPECT_EQ(lookAt(kFrameTopRow, kGraphFrameColumn), kPlain) << "the other frame";

    ASSERT_TRUE(press(VTERM_KEY_DOWN));
    EXPECT_EQ(lookAt(firstRow, kListColumn + 3), kPlain);
    EXPECT_EQ(lookAt(firstRow + 1, kListColumn + 3), kReverse);

    ASSERT_TRUE(press(VTERM_KEY_TAB));
    EXPECT_EQ(lookAt(kFrameTopRow, kListFrameColumn), kPlain);
    EXPECT_EQ(lookAt(kFrameTopRow, kGraphFrameColumn), kBoldReverse);
    EXPECT_EQ(quit(), 0) << session().dump();
}

TEST_P(Monochrome, TheSampleUnderTheCursorAndTheInputFieldStandOut) {
    ASSERT_TRUE(openOnTerminal());
    ASSERT_TRUE(press(VTERM_KEY_TAB));
    ASSERT_TRUE(press(VTERM_KEY_RIGHT));
    auto cursorMarker = markerIn(session(), kGraphColumn + 1);
    ASSERT_TRUE(cursorMarker);
    const int markerRow = cursorMarker->first;
    EXPECT_EQ(lookAt(markerRow, kGraphColumn + 1), kBoldReverse) << "the cursor's sample";
    EXPECT_EQ(lookAt(markerRow, kGraphColumn), kPlain) << "the sample before it";
    EXPECT_EQ(lookAt(markerRow, kGraphColumn + 2), kPlain) << "the sample after it";

    // The field is a plain gap in the focused frame's edge, where the value stood out before.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lookAt(kEdgeRow, kFieldColumn + i), kBoldReverse);
    ASSERT_TRUE(press(VTERM_KEY_INS));
    ASSERT_TRUE(type("12"));
    EXPECT_TRUE(showsText(session(), kEdgeRow, kFieldColumn, "12   "));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lookAt(kEdgeRow, kFieldColumn + i), kPlain) << "field cell " << i;
    }
    EXPECT_EQ(lookAt(kEdgeRow, kFieldColumn - 1), kBoldReverse) << "the edge before the field";
    EXPECT_EQ(lookAt(kEdgeRow, kFieldColumn + 5), kBoldReverse) << "the edge after the field";
    ASSERT_TRUE(press(VTERM_KEY_ENTER));
    EXPECT_EQ(quit(), 0) << session().dump();
}

// Test names take letters, digits and underscores only.
std::string terminalName(const ::testing::TestParamInfo<const char*>& terminal) {
    std::string name = terminal.param;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, Monochrome, ::testing::Values("vt100", "xterm-mono"),
                         terminalName);

}  // namespace
}  // namespace tonebank::e2e
