// Editing a sound with keys, saving with "s", and opening the saved bank again; a save that
// cannot be done.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "main_screen.h"

namespace tonebank::e2e {
namespace {

using testing::FixtureSound;
using testing::makeBankFile;

// Bytes of the header that no reader needs; the save must keep them as it found them.
void markHeader(Bytes& bank) {
    for (std::size_t at = 10; at < 16; ++at) bank[at] = static_cast<std::uint8_t>(at);
}

Bytes bankOf(const std::vector<FixtureSound>& sounds) {
    Bytes bank = makeBankFile(sounds);
    markHeader(bank);
    return bank;
}

const std::vector<FixtureSound> kOriginal{
    {"EDITED", fileWords({30000, 0x1234, 500}), 3, 1},
    {"UNTOUCHED", fileWords({7000, 7100}), 0, 7},
};

using EditAndSave = MainScreenTest;

TEST_F(EditAndSave, KeysChangeTheSoundAndSaveWritesTheWholeBankWhichOpensAgainAsEdited) {
    ASSERT_TRUE(open(bankOf(kOriginal)));
    ASSERT_TRUE(press(VTERM_KEY_TAB));
    ASSERT_TRUE(press(VTERM_KEY_UP));     // sample 1: 30000 + 16
    ASSERT_TRUE(press(VTERM_KEY_RIGHT));  // sample 2 inverted: 65535 - 0x1234
    ASSERT_TRUE(type("i"));
    ASSERT_TRUE(press(VTERM_KEY_RIGHT));  // sample 3 typed in
    ASSERT_TRUE(press(VTERM_KEY_INS));
    ASSERT_TRUE(type("1234"));
    ASSERT_TRUE(press(VTERM_KEY_ENTER));
    ASSERT_TRUE(type("+"));  // a sample of 0 at the end
    ASSERT_TRUE(showsText(session(), kEdgeRow, kValueColumn, "  1234 "));

    const std::vector<Cell> before = screenCells(session());
    ASSERT_TRUE(type("s"));
    EXPECT_TRUE(screenCells(session()) == before) << "the save shows nothing\n" << session().dump();

    // Sound 1 holds 4 samples now, so everything after it moves up by 2 bytes; the header keeps
    // its bytes with the size field following the data, and 13 10 end the file.
    Bytes expected =
        bankOf({{"EDITED", fileWords({30016, 65535 - 0x1234, 1234, 0}), 3, 1}, kOriginal[1]});
    expected.push_back(13);
    expected.push_back(10);
    const Bytes saved = readBank();
    EXPECT_EQ(saved, expected);
    ASSERT_GE(saved.size(), 1024u + 10u);
    EXPECT_EQ(saved[32] + 256 * saved[33], 1024 + 10) << "sound 2's offset";
    // 1234 is 04 D2; the file holds bytes 1 to 254 complemented.
    EXPECT_EQ(Bytes(saved.begin() + 1024 + 4, saved.begin() + 1024 + 10),
              (Bytes{0x2D, 0xFB, 0, 0, 0xFF, 0xFF}))
        << "sound 1's third sample, the appended one and the terminator";
    EXPECT_EQ(Bytes(saved.end() - 2, saved.end()), (Bytes{13, 10}));

    EXPECT_EQ(quit(), 0) << session().dump();

    ASSERT_TRUE(reopen());
    EXPECT_TRUE(showsText(session(), 8, kListColumn, " 1 EDITED      "));
    EXPECT_TRUE(showsText(session(), kEdgeRow, kValueColumn, " 30016 "));
    ASSERT_TRUE(press(VTERM_KEY_TAB));
    const std::vector<std::string> values{" 60875 ", "  1234 ", "     0 ", "     0 "};
    for (std::size_t rights = 1; rights <= values.size(); ++rights) {
        ASSERT_TRUE(press(VTERM_KEY_RIGHT));
        EXPECT_TRUE(showsText(session(), kEdgeRow, kValueColumn, values[rights - 1]))
            << rights << " x Right";
    }
    EXPECT_EQ(quit(), 0) << session().dump();
}

// The message stands on row 25 in white on red until the next key, which still does its work.
void expectFailedSave(Session& session, const std::string& message) {
    std::string line = message;
    line.resize(kColumns, ' ');
    EXPECT_TRUE(showsText(session, kStatusRow, 1, line));
    EXPECT_EQ(session.cellAt(kStatusRow, 1), (Cell{U'N', kWhite, kRed}));
    EXPECT_EQ(session.cellAt(kStatusRow, 80), (Cell{U' ', kWhite, kRed}));

    session.sendKey(VTERM_KEY_DOWN);
    ASSERT_TRUE(session.waitForIdle());
    EXPECT_TRUE(showsText(session, kStatusRow, 1, std::string(kColumns, ' ')));
    EXPECT_EQ(session.cellAt(kStatusRow, 1).bg, kBlack);
    EXPECT_EQ(session.cellAt(9, 7), (Cell{U'U', kBlack, kGrey})) << "Down selected sound 2";
}

TEST_F(EditAndSave, ASaveIntoAFolderThatWasRemovedSaysSoOnRow25UntilTheNextKey) {
    ASSERT_TRUE(open(bankOf(kOriginal)));
    std::filesystem::remove_all(directory());
    ASSERT_TRUE(type("s"));
    expectFailedSave(session(), "Not saved: the folder holding SOUNDS.CK1 no longer exists");
    EXPECT_EQ(quit(), 0) << session().dump();
}

TEST_F(EditAndSave, ASaveIntoAReadOnlyFolderSaysSoAndLeavesTheBankAsItWas) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write into a read-only folder";
    const Bytes bank = bankOf(kOriginal);
    ASSERT_TRUE(open(bank));
    ASSERT_TRUE(press(VTERM_KEY_TAB));
    ASSERT_TRUE(type("i"));
    ASSERT_TRUE(press(VTERM_KEY_TAB));
    std::filesystem::permissions(directory(), std::filesystem::perms(0555));
    ASSERT_TRUE(type("s"));
    expectFailedSave(session(), "Not saved: the folder can't be written (SOUNDS.CK1 is unchanged)");
    EXPECT_EQ(readBank(), bank);
    EXPECT_EQ(quit(), 0) << session().dump();
}

}  // namespace
}  // namespace tonebank::e2e
