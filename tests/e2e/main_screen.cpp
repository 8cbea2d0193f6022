/*
 * Reads the emulated screen back for the cases and drives the editor through its terminal session.
 * The ways of opening a bank all end in reopenWith, which starts the program and gets past the
 * title screen. Key helpers send first and then wait for idle, so a screen read afterwards sees
 * the result.
 */
#include "main_screen.h"

#include <string>

#include "console/utf8.h"
#include "soundbank/sound_bank.h"

namespace tonebank::e2e {

std::optional<std::pair<int, Cell>> markerIn(const Session& session, int column) {
    // A cell that isn't a space counts as a marker. A second one records a failure without ending
    // the scan, so the lowest marker is the one returned.
    std::optional<std::pair<int, Cell>> found;
    for (int row = kGraphTopRow; row <= kGraphBottomRow; ++row) {
        const Cell cell = session.cellAt(row, column);
        if (cell.ch == U' ') continue;
        if (found) {
            ADD_FAILURE() << "column " << column << " has markers in rows " << found->first
                          << " and " << row << "\n"
                          << session.dump();
        }
        found = std::pair{row, cell};
    }
    return found;
}

::testing::AssertionResult showsText(const Session& session, int row, int column,
                                     std::string_view text) {
    // Counts characters, not bytes, because the screen is read by cells: "╔═" is 6 bytes but a
    // length of 2. A byte that doesn't decode is stepped over as one cell, so the loop still ends.
    int length = 0;
    for (std::size_t at = 0; at < text.size(); ++length) {
        if (!console::decodeUtf8(text, at)) ++at;
    }
    const std::string shown = session.text(row, column, length);
    if (shown == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << row << ", " << column << ") shows \"" << shown
                                         << "\", not \"" << text << "\"\n"
                                         << session.dump();
}

std::vector<Cell> screenCells(const Session& session) {
    std::vector<Cell> cells;
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            cells.push_back(session.cellAt(row, column));
        }
    }
    return cells;
}

::testing::AssertionResult MainScreenTest::open(const Bytes& bank) {
    return openWith(bank, launchOptions());
}

::testing::AssertionResult MainScreenTest::openWith(const Bytes& bank,
                                                    const LaunchOptions& options) {
    writeBank(bank);
    return reopenWith(options);
}

::testing::AssertionResult MainScreenTest::reopen(const std::vector<std::string>& arguments) {
    LaunchOptions options = launchOptions();
    // Replaces the whole argument list, even with an empty one.
    options.arguments = arguments;
    return reopenWith(options);
}

::testing::AssertionResult MainScreenTest::reopenWith(const LaunchOptions& options) {
    Session& s = start(options);
    // The key must wait until the title screen is up. A failure here gets a note, to tell it from
    // one on the main screen.
    if (auto idle = s.waitForIdle(); !idle) return idle << "\n(on the title screen)";
    s.sendText("x");
    return s.waitForIdle();
}

::testing::AssertionResult MainScreenTest::press(VTermKey key, int times) {
    // All the presses go out before the single wait, so the screens in between are not checked.
    for (int i = 0; i < times; ++i) session().sendKey(key);
    return session().waitForIdle();
}

::testing::AssertionResult MainScreenTest::type(std::string_view text) {
    session().sendText(text);
    return session().waitForIdle();
}

std::optional<int> MainScreenTest::quit() {
    // Waits for the process to end rather than for idle. The result is an optional, so comparing
    // it with 0 also fails when there is no status.
    session().sendEscape();
    return session().waitForExit();
}

}  // namespace tonebank::e2e
