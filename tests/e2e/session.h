// A terminal program under test: started in an 80x25 pseudo-terminal, its output kept on a
// virtual screen, driven by keys as a user types them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pty_process.h"
#include "virtual_terminal.h"

namespace tonebank::e2e {

// Long enough for a loaded machine; a wait that succeeds returns as soon as it can.
inline constexpr std::chrono::milliseconds kDefaultTimeout{10000};

// The size of the text screen the program draws.
inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

class Session {
  public:
    // Starts `options.program`. TERM=xterm-256color and a UTF-8 locale are set unless `options`
    // says otherwise; LINES and COLUMNS are removed so the terminal's size is what counts.
    explicit Session(LaunchOptions options);
    // The program is killed if it still runs.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Keys. An Escape reaches the program only after its escape delay, so wait for what it does
    // before typing the next key.
    void sendKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
    void sendText(std::string_view utf8);
    void sendEscape() { sendKey(VTERM_KEY_ESCAPE); }
    // Ctrl and a letter, as one control character.
    void sendControl(char letter) {
        terminal_.character(static_cast<unsigned char>(letter), VTERM_MOD_CTRL);
    }

    // The terminal and the program's idea of its size change together.
    void resize(int rows, int columns) {
        terminal_.resize(rows, columns);
        process_->resize(rows, columns);
    }

    // Reads the program's output until `condition` holds; fails with the screen in the message
    // when `timeout` passes or the program ends first.
    ::testing::AssertionResult waitFor(const std::function<bool()>& condition,
                                       std::string_view what,
                                       std::chrono::milliseconds timeout = kDefaultTimeout);
    // `text` stands on the screen from (row, column).
    ::testing::AssertionResult waitForText(int row, int column, std::string_view text,
                                           std::chrono::milliseconds timeout = kDefaultTimeout);
    // `text` stands anywhere on the screen.
    ::testing::AssertionResult waitForTextAnywhere(
        std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout);
    // The program has read every key typed, written everything, and waits for the next key with
    // no time limit: the screen is what the user would look at.
    ::testing::AssertionResult waitForIdle(std::chrono::milliseconds timeout = kDefaultTimeout);
    // The exit code (128 + signal when killed), or nullopt when the program still runs after
    // `timeout`. The screen then holds everything the program wrote.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);

    // The screen, 1-based.
    Cell cellAt(int row, int column) const { return terminal_.cellAt(row, column); }
    CellLook lookAt(int row, int column) const { return terminal_.lookAt(row, column); }
    std::string text(int row, int column = 1, int length = -1) const {
        return terminal_.text(row, column, length);
    }
    // (row, column) where `text` first stands, or nullopt.
    std::optional<std::pair<int, int>> find(std::string_view text) const;
    std::string dump() const { return terminal_.dump(); }
    bool altScreen() const { return terminal_.altScreen(); }
    bool cursorVisible() const { return terminal_.cursorVisible(); }
    CursorShape cursorShape() const { return terminal_.cursorShape(); }
    // 1-based (row, column) of the cursor.
    std::pair<int, int> cursor() const { return terminal_.cursor(); }
    // Whether the program ever switched to the alternate screen.
    bool usedAltScreen() const { return terminal_.usedAltScreen(); }

    // Everything the program wrote to the terminal, and to standard error when captured.
    const std::string& output() const { return output_; }
    const std::string& stderrText() const { return process_->stderrText(); }
    PtyProcess& process() { return *process_; }

  private:
    // Waits at most `timeout` for output and feeds it to the screen.
    void pump(std::chrono::milliseconds timeout);
    // Types the bytes the terminal sends.
    void type(std::string_view bytes);
    bool ended();
    ::testing::AssertionResult failure(std::string_view what, std::string_view why) const;

    VirtualTerminal terminal_;
    std::unique_ptr<PtyProcess> process_;
    std::string output_;
    // Bytes typed that the program may not have read yet, and how much it had read before the
    // first of them: it has taken them all in once it has read that much more.
    long unconfirmedInput_ = 0;
    long bytesReadBeforeInput_ = 0;
};

}  // namespace tonebank::e2e
