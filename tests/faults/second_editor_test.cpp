// Two editors on one bank: the second is kept out with the fatal "Permission denied" for as long
// as the first runs, before and after it saves, says afterwards which process holds the bank,
// and the first goes on working.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tonebank_e2e.h"

namespace tonebank::faults {
namespace {

using e2e::Session;
using soundbank::Bytes;
using testing::FixtureSound;
using ::testing::HasSubstr;
using testing::makeBankFile;

const std::vector<FixtureSound> kSounds = {{"FIRST", {0x0100, 0x0200, 0x0300}},
                                           {"SECOND", {0x4000}}};

using SecondEditor = e2e::TonebankE2eTest;

TEST_F(SecondEditor, IsToldPermissionDeniedWhileTheFirstRunsAndSaves) {
    const Bytes oldBank = makeBankFile(kSounds);
    writeBank(oldBank);
    ASSERT_NO_FATAL_FAILURE(startPastTitle());
    ASSERT_TRUE(session().waitForIdle()) << "the first editor's main screen";

    auto expectKeptOut = [&] {
        Session second(launchOptions());
        ASSERT_TRUE(second.waitForIdle()) << "the second editor's title screen";
        second.sendText("x");
        ASSERT_TRUE(second.waitForTextAnywhere("Hit any key to return to system"));
        ASSERT_TRUE(second.waitForIdle());
        const auto message = second.find("Permission denied");
        ASSERT_TRUE(message.has_value()) << second.dump();
        EXPECT_EQ(message->second, 1);
        EXPECT_EQ(second.text(message->first + 1, 1, 31), "Hit any key to return to system");
        second.sendText("q");
        EXPECT_EQ(second.waitForExit(), 1) << second.dump();
        expectTerminalRestored(second);
        // Afterwards, which program holds the bank.
        EXPECT_THAT(second.stderrText(),
                    HasSubstr("SOUNDS.CK1 is open in another editor (tonebank, process " +
                              std::to_string(session().process().pid()) + ")"));
    };

    ASSERT_NO_FATAL_FAILURE(expectKeptOut());
    EXPECT_EQ(readBank(), oldBank) << "the second editor leaves the bank alone";

    for (const char* key : {"\t", "f", "s"}) session().sendText(key);
    ASSERT_TRUE(session().waitForIdle());
    std::vector<FixtureSound> reversed = kSounds;
    reversed[0].words = {0x0300, 0x0200, 0x0100};
    Bytes newBank = makeBankFile(reversed);
    newBank.insert(newBank.end(), {13, 10});
    EXPECT_EQ(readBank(), newBank) << "the first editor saves";
    EXPECT_EQ(session().text(25).find("Not saved"), std::string::npos) << session().dump();

    ASSERT_NO_FATAL_FAILURE(expectKeptOut()) << "the saved bank is locked as well";
    EXPECT_EQ(readBank(), newBank);

    session().sendEscape();
    EXPECT_EQ(session().waitForExit(), 0) << session().dump();
    expectTerminalRestored();
}

}  // namespace
}  // namespace tonebank::faults
