// SIGTERM and SIGHUP in the middle of work: after edits that are not saved, and with the value
// field open. The run ends by the signal, the terminal is the user's again, and the bank on disk
// is the one that was there, with nothing left beside it.
#include <signal.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "directory_listing.h"
#include "tonebank_e2e.h"

namespace tonebank::faults {
namespace {

using soundbank::Bytes;
using testing::makeBankFile;

struct EditingState {
    const char* what;
    std::vector<VTermKey> keys;  // typed on the main screen, after the first sound was edited
    const char* text;            // then typed as text
    bool cursorShown;            // only the value field shows the cursor
};

const std::vector<EditingState> kStates = {
    {"edits not saved", {VTERM_KEY_RIGHT, VTERM_KEY_UP, VTERM_KEY_PAGEUP}, "+i", false},
    {"the value field open", {VTERM_KEY_INS}, "123", true},
};

using SignalWhileEditing = e2e::TonebankE2eTest;

TEST_F(SignalWhileEditing, EndsTheRunWithTheTerminalRestoredAndTheBankUntouched) {
    const Bytes bank = makeBankFile({{"FIRST", {0x0100, 0x0200, 0x0300}}, {"SECOND", {0x4000}}});
    for (int signal : {SIGTERM, SIGHUP}) {
        for (const EditingState& state : kStates) {
            SCOPED_TRACE(::testing::Message() << state.what << ", signal " << signal);
            writeBank(bank);
            ASSERT_NO_FATAL_FAILURE(startPastTitle());
            ASSERT_TRUE(session().waitForIdle());
            session().sendText("\tf");
            for (VTermKey key : state.keys) session().sendKey(key);
            session().sendText(state.text);
            ASSERT_TRUE(session().waitForIdle());
            ASSERT_EQ(session().cursorVisible(), state.cursorShown) << session().dump();

            session().process().kill(signal);
            EXPECT_EQ(session().waitForExit(), 128 + signal) << session().dump();
            expectTerminalRestored();
            EXPECT_EQ(readBank(), bank);
            EXPECT_EQ(namesIn(directory()), std::set<std::string>{"SOUNDS.CK1"});
        }
    }
}

}  // namespace
}  // namespace tonebank::faults
