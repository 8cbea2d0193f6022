// What the cases look at on the main screen: where the panels' parts stand, sounds given by the
// values the editor shows, and a fixture that opens a bank and types keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/bank_fixture.h"
#include "support/sound_bytes.h"
#include "tonebank_e2e.h"

namespace tonebank::e2e {

// The text colours the cases name.
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kGrey = 7;
inline constexpr int kWhite = 15;

// The two panels with the window table the editor starts with.
inline constexpr int kFrameTopRow = 7;
inline constexpr int kEdgeRow = 22;      // both frames' bottom edge
inline constexpr int kListColumn = 4;    // the list's number column; the name follows a space
inline constexpr int kListRows = 14;     // rows 8 to 21
inline constexpr int kGraphColumn = 24;  // the visualisation's first column
inline constexpr int kGraphColumns = 50;
inline constexpr int kGraphTopRow = 8;
inline constexpr int kGraphBottomRow = 21;
inline constexpr int kOffsetColumn = 25;  // the scroll offset in the bottom edge, 5 cells
inline constexpr int kValueColumn = 66;   // the cursor's value in the bottom edge, 7 cells
inline constexpr int kFieldColumn = 67;   // the input field, 5 cells
inline constexpr int kStatusRow = 25;

// The words to store in a bank file so that the editor shows the given values.
using testing::fileWord;
using testing::fileWords;

// The one marker the visualisation drew in `column` (rows 8 to 21): its row and cell; nullopt
// when the column is empty. Fails the test when the column holds more than one.
std::optional<std::pair<int, Cell>> markerIn(const Session& session, int column);

// `text` stands on the screen from (row, column); the failure says what stands there instead.
::testing::AssertionResult showsText(const Session& session, int row, int column,
                                     std::string_view text);

// Every cell of the screen, row by row, to tell whether a key changed anything.
std::vector<Cell> screenCells(const Session& session);

class MainScreenTest : public TonebankE2eTest {
  protected:
    // Writes `bank`, starts the editor, passes the title screen and waits for the main screen.
    ::testing::AssertionResult open(const Bytes& bank);
    // The same on the bank file as it stands, or with `arguments` on the command line.
    ::testing::AssertionResult reopen(const std::vector<std::string>& arguments = {});
    // The same, started as `options` say (another terminal type, another environment).
    ::testing::AssertionResult openWith(const Bytes& bank, const LaunchOptions& options);
    ::testing::AssertionResult reopenWith(const LaunchOptions& options);
    // Presses `key` `times` times and waits until the editor has dealt with them all.
    ::testing::AssertionResult press(VTermKey key, int times = 1);
    ::testing::AssertionResult type(std::string_view text);
    // Escape, then the exit status.
    std::optional<int> quit();
};

}  // namespace tonebank::e2e
