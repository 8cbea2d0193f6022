// tonebank-cli play in a terminal: the progress line on stderr, and Ctrl-C, which stops the
// sound at once and leaves the shell a clean line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "tonebank_e2e.h"

namespace tonebank::e2e {
namespace {

using testing::makeBankFile;

using CliPlay = TonebankE2eTest;

TEST_F(CliPlay, ShowsEachSoundsProgressAndCtrlCStopsAtOnceOnACleanLine) {
    // A short sound, then one of ten seconds.
    writeBank(makeBankFile({{"SHORT", std::vector<std::uint16_t>(20, 2712)},
                            {"LONG\x01", std::vector<std::uint16_t>(1450, 1356)}}));
    // 1450 words of 8192 / 1193180 s; the editor plays the end word too, a rest period after
    // the call.
    const std::pair<const char*, const char*> modes[] = {{"game", "/ 9.96 s"},
                                                         {"editor", "/ 9.97 s"}};
    for (const auto& [as, total] : modes) {
        SCOPED_TRACE(as);
        LaunchOptions options = launchOptions();
        options.program = TONEBANK_CLI_BINARY;
        options.arguments = {"play", "SOUNDS.CK1", "1,2", "--as", as};
        options.captureStderr = false;  // the progress line is for a terminal
        Session& s = start(options);

        // The short one has played out in full; the long one is under way, its name shown as the
        // editor shows it.
        ASSERT_TRUE(s.waitForTextAnywhere(" 2 LONG☺         ["));
        ASSERT_TRUE(s.waitForTextAnywhere(" 1 SHORT         [##############################]"));
        ASSERT_TRUE(s.waitForTextAnywhere(total));

        const auto interrupted = std::chrono::steady_clock::now();
        s.sendControl('c');
        EXPECT_EQ(s.waitForExit(std::chrono::seconds(5)), 128 + SIGINT);
        EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::milliseconds(1500))
            << "the rest of the sound is not played";
        const auto line = s.find(" 2 LONG");
        ASSERT_TRUE(line);
        EXPECT_THAT(s.text(line->first), ::testing::HasSubstr(" s  stopped"));
        EXPECT_THAT(s.text(line->first), ::testing::Not(::testing::HasSubstr("[#####")))
            << "stopped well before the end, and the line says how far it got";
        EXPECT_EQ(s.cursor(), std::make_pair(line->first + 1, 1))
            << "the shell gets a line of its own";
        EXPECT_TRUE(s.cursorVisible());
        EXPECT_FALSE(s.usedAltScreen());
    }
}

TEST_F(CliPlay, ANarrowTerminalGetsTheLineWithoutItsBarSoThatItNeverWraps) {
    writeBank(makeBankFile({{"SHORT", std::vector<std::uint16_t>(20, 2712)}}));
    LaunchOptions options = launchOptions();
    options.program = TONEBANK_CLI_BINARY;
    options.arguments = {"play", "SOUNDS.CK1"};
    options.captureStderr = false;
    options.columns = 40;
    Session& s = start(options);
    EXPECT_EQ(s.waitForExit(), 0);
    EXPECT_EQ(s.text(1), " 1 SHORT         0.14 / 0.14 s          ");
    EXPECT_EQ(s.cursor(), std::make_pair(2, 1));
}

}  // namespace
}  // namespace tonebank::e2e
