// SIGTERM and SIGHUP in the middle of work: after edits that are not saved, with the value field
// open, and while a sound plays. The run ends by the signal, the terminal is the user's again,
// the bank on disk is the one that was there, with nothing left beside it, and edits not saved
// are in a recovery file.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/directory_listing.h"
#include "tonebank_e2e.h"

namespace tonebank::faults {
namespace {

using e2e::Session;
using soundbank::Bytes;
using testing::makeBankFile;
using testing::namesIn;

// About 27 s of sound at 6.9 ms a word: it plays far longer than any test waits.
constexpr int kLongSoundWords = 4000;

struct WorkState {
    const char* what;
    // Takes the program from the main screen into the state; true once it is there.
    std::function<::testing::AssertionResult(Session&)> enter;
    bool edited = true;  // the bank in memory differs from the file: a recovery file is due
};

::testing::AssertionResult idleWithCursor(Session& session, bool shown) {
    auto idle = session.waitForIdle();
    if (!idle) return idle;
    if (session.cursorVisible() == shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the cursor should " << (shown ? "" : "not ") << "show\n"
           << session.dump();
}

const std::vector<WorkState> kStates = {
    {"edits not saved",
     [](Session& s) {
         s.sendText("\tf");
         for (VTermKey key : {VTERM_KEY_RIGHT, VTERM_KEY_UP, VTERM_KEY_PAGEUP}) s.sendKey(key);
         s.sendText("+i");
         return idleWithCursor(s, false);
     }},
    {"the value field open",
     [](Session& s) {
         s.sendText("\tf");
         s.sendKey(VTERM_KEY_INS);
         s.sendText("123");
         return idleWithCursor(s, true);
     },
     false},  // the sound's words are all alike, so reversing it changes nothing
    {"playing",
     [](Session& s) {
         s.sendKey(VTERM_KEY_ENTER);
         // Playing, the program has taken the Enter in and reads keys without waiting for one.
         auto playing = [&] {
             return s.process().pendingInput() == 0 && s.process().blockedOnInput() == false;
         };
         auto begun = s.waitFor(playing, "the sound to play");
         if (!begun) return begun;
         // A key typed now is read and dropped by the playback, which goes on. (A key in the
         // terminal's queue is not yet counted as pending, so the read count tells.)
         const long readBefore = s.process().bytesRead().value_or(0);
         s.sendText("q");
         return s.waitFor(
             [&] { return s.process().bytesRead().value_or(0) > readBefore && playing(); },
             "the playback to take the key");
     },
     false},
};

using SignalDuringWork = e2e::TonebankE2eTest;

TEST_F(SignalDuringWork, EndsTheRunWithTheTerminalRestoredAndTheBankUntouched) {
    const Bytes bank = makeBankFile(
        {{"LONG", std::vector<std::uint16_t>(kLongSoundWords, 0x0800)}, {"SECOND", {0x4000}}});
    for (int signal : {SIGTERM, SIGHUP}) {
        for (const WorkState& state : kStates) {
            SCOPED_TRACE(::testing::Message() << state.what << ", signal " << signal);
            writeBank(bank);
            ASSERT_NO_FATAL_FAILURE(startPastTitle());
            ASSERT_TRUE(session().waitForIdle());
            ASSERT_TRUE(state.enter(session()));

            session().process().kill(signal);
            EXPECT_EQ(session().waitForExit(), 128 + signal) << session().dump();
            expectTerminalRestored();
            EXPECT_EQ(readBank(), bank);
            EXPECT_EQ(namesIn(directory()), std::set<std::string>{"SOUNDS.CK1"});
            // The edits are kept apart from the bank, and only when there are any.
            const auto kept = std::filesystem::exists(recoveryFolder()) ? namesIn(recoveryFolder())
                                                                        : std::set<std::string>{};
            EXPECT_EQ(kept.size(), state.edited ? 1u : 0u) << session().stderrText();
            std::filesystem::remove_all(recoveryFolder());
        }
    }
}

}  // namespace
}  // namespace tonebank::faults
