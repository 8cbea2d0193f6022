// The fixture of the end-to-end tests: a fresh directory, the bank file in it, and the real
// tonebank started there in an 80x25 terminal.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "session.h"
#include "support/bank_fixture.h"

namespace tonebank::e2e {

using soundbank::Bytes;

class TonebankE2eTest : public ::testing::Test {
  protected:
    TonebankE2eTest();

    const std::filesystem::path& directory() const { return directory_.path(); }
    std::filesystem::path bankPath() const { return directory() / "SOUNDS.CK1"; }
    void writeBank(const Bytes& bytes) const { testing::writeFile(bankPath(), bytes); }
    Bytes readBank() const { return testing::readFile(bankPath()); }

    // Where the run keeps recovery files: XDG_STATE_HOME is a fresh folder of its own, apart
    // from directory(), so that no test writes into the user's home.
    std::filesystem::path recoveryFolder() const { return stateHome_.path() / "tonebank"; }

    // How tonebank is started: in directory(), with the audio driver that needs no device,
    // XDG_STATE_HOME as above, and standard error captured (stderrText()), so that what the
    // program says there once the terminal is restored does not mix with the screen.
    LaunchOptions launchOptions() const;
    Session& start() { return start(launchOptions()); }
    Session& start(const LaunchOptions& options);
    Session& session() { return *session_; }

    // Starts tonebank, waits for the title screen and presses a key on it.
    void startPastTitle();

    // After the program ended: the alternate screen it used has been left, the cursor shows
    // again, and the user's own screen is as it was (blank).
    void expectTerminalRestored() const { expectTerminalRestored(*session_); }
    // The same for a session of its own, such as a second program started beside the first.
    static void expectTerminalRestored(const Session& session);

  private:
    testing::TempDir directory_;  // outlives the session, which kills the program first
    testing::TempDir stateHome_;
    std::unique_ptr<Session> session_;
};

// One line of the listing written while the bank loads: the sound's number, its 12 name bytes
// (a NUL shows as a blank cell) and its size.
std::string listingLine(int number, std::string_view name, int size);

}  // namespace tonebank::e2e
