// A run where no audio device opens: the editor works silently, and once the terminal is
// restored one line on standard error says so and why. No line of the audio libraries' own
// reaches standard error, before, during or after the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "main_screen.h"

namespace tonebank::e2e {
namespace {

using ::testing::HasSubstr;
using testing::makeBankFile;
using ::testing::Not;
using ::testing::StartsWith;

struct AudioCase {
    const char* what;
    std::map<std::string, std::string> environment;
    bool silent;                   // no device opens
    const char* reasonNames = "";  // a word of SDL's reason
};

const AudioCase kCases[] = {
    {"a driver SDL does not have",
     {{"SDL_AUDIODRIVER", "tonebank-no-such-driver"}},
     true,
     "tonebank-no-such-driver"},
    // ALSA, asked for a device it does not know, writes its own complaints to standard error.
    {"ALSA without the device asked for",
     {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "tonebank_no_such_device"}},
     true,
     ""},
    // The audio library is loaded only when the editor is running: one that will not load is
    // no device, like any other.
    {"an audio library that does not load",
     {{"LD_LIBRARY_PATH", TONEBANK_SOURCE_DIR "/tests/support/unloadable_audio_library"}},
     true,
     "the audio library could not be loaded: "},
    {"a driver whose device opens", {{"SDL_AUDIODRIVER", "dummy"}}, false},
};

using SilentAudio = MainScreenTest;

TEST_F(SilentAudio, OneLineAfterTheRunSaysSoundsWereSilentAndWhyAndNothingElseIsWritten) {
    for (const AudioCase& c : kCases) {
        SCOPED_TRACE(c.what);
        LaunchOptions options = launchOptions();
        for (const auto& [name, value] : c.environment) options.environment[name] = value;
        ASSERT_TRUE(openWith(makeBankFile({{"ONE", fileWords({30000, 500})}}), options));
        // The editor works the same: a sound plays (silently) and the run ends as always.
        ASSERT_TRUE(press(VTERM_KEY_ENTER));
        EXPECT_EQ(quit(), 0) << session().dump();
        expectTerminalRestored();

        const std::string& said = session().stderrText();
        if (!c.silent) {
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "one line: " << said;
        EXPECT_THAT(said, StartsWith("tonebank: sounds were silent: no audio device could be "
                                     "opened ("));
        EXPECT_THAT(said, HasSubstr(c.reasonNames));
        EXPECT_THAT(said, HasSubstr("\"No sound\" under Troubleshooting in the README"));
        EXPECT_THAT(said, Not(HasSubstr("ALSA lib")));
    }
}

TEST_F(SilentAudio, ARunThatPlaysNothingSaysNothingOfSound) {
    LaunchOptions options = launchOptions();
    options.environment["SDL_AUDIODRIVER"] = "tonebank-no-such-driver";
    ASSERT_TRUE(openWith(makeBankFile({{"ONE", fileWords({30000, 500})}}), options));
    ASSERT_TRUE(press(VTERM_KEY_DOWN));
    EXPECT_EQ(quit(), 0) << session().dump();
    EXPECT_EQ(session().stderrText(), "") << "no sound was asked for";
}

}  // namespace
}  // namespace tonebank::e2e
