/*
 * Tests how a sound bank is read from bytes and how its file is opened. The loader tests build a
 * bank image with makeBankFile(), often bend an offset in it with putWord() or cut it short, and
 * then check both the sounds and the listing that loadSoundBank() writes to the screen. The
 * BankFile tests work in temporary folders and cover finding, creating, locking and refusing the
 * file, and clearing away leftover temporaries. Positions in the file that are compared with
 * offsets start at 0.
 */
#include "soundbank/loader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/fatal_error.h"
#include "soundbank/bank_file.h"
#include "soundbank/bank_lock.h"
#include "support/bank_fixture.h"

namespace tonebank::soundbank {
namespace {

using testing::FixtureSound;
using testing::makeBankFile;
using testing::putWord;

TEST(FileForm, ComplementsAllButZeroAnd255) {
    // Other bytes b become 255 - b, so 18 becomes 237. The mapping is its own inverse, as the loop
    // checks for all 256 values, so the same function serves in both directions.
    EXPECT_EQ(fileForm(0), 0);
    EXPECT_EQ(fileForm(255), 255);
    EXPECT_EQ(fileForm(1), 254);
    EXPECT_EQ(fileForm(254), 1);
    EXPECT_EQ(fileForm(18), 237);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(fileForm(fileForm(static_cast<std::uint8_t>(b))), b);
}

TEST(SampleAddressing, BytesPastTheEndReadAsSpaces) {
    Bytes data{0x34, 0x12, 0xFF};
    // Values are counted from 1 and stored low byte first, so value 1 is 0x34 + 0x12 * 256. Value
    // 2 has just its low byte 0xFF; the absent high byte counts as a space, 32. With both bytes
    // absent the value is 32 * 256 + 32 = 8224.
    EXPECT_EQ(sampleValue(data, 1), 0x1234);
    EXPECT_EQ(sampleValue(data, 2), 32 * 256 + 0xFF);
    EXPECT_EQ(sampleValue(data, 3), 8224);
    EXPECT_EQ(sampleValue(Bytes{}, 1), 8224);
}

TEST(Loader, MapsSampleBytesToMemoryFormAndKeepsTheEndWord) {
    console::TextScreen screen;
    // In the file the words are the bytes 00 01 12 FE 00 00, followed by the end word FF FF, which
    // makes 8. Of these, 1, 18 and 254 are complemented to 254, 237 and 1, while the zeros and the
    // end word stay as they are.
    auto file = makeBankFile({{"ONE", {0x0100, 0xFE12, 0x0000}}});
    SoundBank bank = loadSoundBank(file, screen);
    const Sound& s = bank.sound(1);
    EXPECT_EQ(s.soundLength, 8);
    EXPECT_EQ(s.sampleData, (Bytes{0, 254, 237, 1, 0, 0, 255, 255}));
}

TEST(Loader, ListingLinesHaveNumberNameSizeAndEndAtRow24) {
    console::TextScreen screen;
    screen.moveTo(19, 80);
    std::vector<FixtureSound> sounds(62);
    // The index is one below the sound's number, so sounds[59] is sound 60. Its 41 words take 82
    // bytes, and the end word adds 2.
    sounds[59] = {"SIXTYSND", std::vector<std::uint16_t>(41, 0x1234)};  // 84 bytes with its end
    sounds[61] = {"TWELVECHARSX", {}};
    auto file = makeBankFile(sounds);
    loadSoundBank(file, screen);

    // Each line ends by moving to the next row, so after the last one the cursor stands on the
    // bottom row and sound 62 is one row above it. Counting back, sound 60 is on row 21.
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.column(), 1);
    // The last line written (sound 62) is on row 23 after the final scroll.
    EXPECT_EQ(screen.rowText(23).substr(0, 27), " 62 TWELVECHARSX Size:  2  ");
    // Sound 60's line: 27 characters, with its four NUL bytes kept.
    std::string sixty = " 60 SIXTYSND" + std::string(4, '\0') + " Size:  84 ";
    // The parts are 4 characters for the number, 12 for the name with its NULs, and 11 for the
    // size. The NULs need the counting constructor, since a string made from a literal would end
    // at the first one.
    ASSERT_EQ(sixty.size(), 27u);
    EXPECT_EQ(screen.rowText(21).substr(0, 28), sixty + ' ');
}

TEST(Loader, ListingStartsOnRow20FromTheTitleScreensCursor) {
    console::TextScreen screen;
    screen.moveTo(19, 80);
    // Only the first lines land below the title: check the scroll count through row 1.
    screen.moveTo(1, 1);
    screen.write("TITLE");
    screen.moveTo(19, 80);
    loadSoundBank(Bytes{}, screen);
    // 62 lines from row 20: 58 scrolls, so row 1's text is long gone and line 62 sits on row 23.
    EXPECT_EQ(screen.rowText(23).substr(0, 4), " 62 ");
    // Four rows above sound 62, hence sound 58.
    EXPECT_EQ(screen.rowText(20 - 1).substr(0, 4), " 58 ");
}

TEST(Loader, MissingOrEmptyFileGivesEmptySoundsWithNulNames) {
    console::TextScreen screen;
    SoundBank bank = loadSoundBank(Bytes{}, screen);
    for (int k = 1; k <= kSoundCount; ++k) {
        EXPECT_EQ(bank.sound(k).soundLength, 0) << k;
        EXPECT_TRUE(bank.sound(k).sampleData.empty()) << k;
        // An absent record must load as a default entry, not as leftover or space-filled data.
        EXPECT_EQ(bank.sound(k).entry, SoundEntry{}) << k;
    }
    EXPECT_EQ(screen.rowText(23).substr(0, 20), " 62 " + std::string(12, '\0') + " Siz");
}

TEST(Loader, NegativeAndOddLengthsAndShortFiles) {
    console::TextScreen screen;
    // The record of sound k starts at 16 + 16 * (k - 1), and its first word is the offset of the
    // samples. A length is the next sound's offset minus the sound's own. Before the changes the
    // sounds start at 1024, 1032 and 1036, and sound 4 at 1040.
    auto file = makeBankFile({{"A", {1, 2, 3}}, {"B", {4}}, {"C", {5}}});
    // Sound 2's offset moved past sound 3's: sound 2 gets a negative length, sound 1 a long one.
    putWord(file, 16 + 16 * 1, 2000);
    // Sound 4 starts one byte later: sound 3 becomes odd.
    putWord(file, 16 + 16 * 3, static_cast<std::uint16_t>(1024 + 8 + 4 + 4 + 1));
    SoundBank bank = loadSoundBank(file, screen);

    EXPECT_EQ(bank.sound(1).soundLength, 2000 - 1024);
    // 1036 - 2000 = -964. A negative length reads no bytes and does not move the reading position,
    // which is why sound 3 carries on from where sound 1 stopped.
    EXPECT_EQ(bank.sound(2).soundLength, 1024 + 12 - 2000);
    EXPECT_TRUE(bank.sound(2).sampleData.empty());
    EXPECT_EQ(bank.sound(1).sampleData.size(), 976u);
    // Sound 3 has an odd length and is read right after sound 1's 976 bytes, from position
    // 2000, which lies past the end of the file: its bytes load as 0.
    EXPECT_EQ(bank.sound(3).soundLength, 5);
    EXPECT_EQ(bank.sound(3).sampleData, Bytes(5, 0));
}

TEST(Loader, ALengthAbove32767IsNegativeInTheListing) {
    console::TextScreen screen;
    auto file = makeBankFile({{"A", {1}}});
    putWord(file, 16, 1024);
    // The difference of 40000 does not fit a signed 16-bit length and becomes 40000 - 65536 =
    // -25536, so no samples are read.
    putWord(file, 32, static_cast<std::uint16_t>(1024 + 40000));
    SoundBank bank = loadSoundBank(file, screen);
    EXPECT_EQ(bank.sound(1).soundLength, static_cast<std::int16_t>(40000 - 65536));
    EXPECT_TRUE(bank.sound(1).sampleData.empty());
}

TEST(Loader, MissingSampleBytesPastTheEndOfTheFileLoadAsZero) {
    console::TextScreen screen;
    auto file = makeBankFile({{"A", {0x1111, 0x2222}}});
    // Leaves three sample bytes, 0x11 0x11 0x22, which complement to 0xEE 0xEE 0xDD. The length
    // still comes from the offsets, 2 * 2 + 2 = 6, so the other three bytes are filled with 0,
    // even where the end word was.
    file.resize(1024 + 3);
    SoundBank bank = loadSoundBank(file, screen);
    EXPECT_EQ(bank.sound(1).sampleData, (Bytes{0xEE, 0xEE, 0xDD, 0, 0, 0}));
}

TEST(Loader, AFirstOffsetOfExactly32766Loads) {
    // The largest the move to the data allows: it adds 1, and 32767 + 1 overflows.
    Bytes file = makeBankFile({});
    // Giving all the sounds the same offset makes the lengths between neighbours 0, so the test
    // turns on the offset alone.
    for (int k = 1; k <= kSoundCount; ++k) {
        putWord(file, 16 + 16 * static_cast<std::size_t>(k - 1), 32766);
    }
    console::TextScreen screen;
    const SoundBank bank = loadSoundBank(file, screen);
    EXPECT_EQ(bank.sound(1).entry.offset, 32766);
    EXPECT_TRUE(bank.sound(1).sampleData.empty());
}

TEST(Loader, FirstOffsetOutOfRangeIsBadRecordNumberAfterTheListing) {
    // As signed 16-bit values these are 32767, -32768 and -1: one just past the largest offset
    // that loads, and two negative ones.
    for (std::uint16_t first :
         {std::uint16_t{32767}, std::uint16_t{0x8000}, std::uint16_t{0xFFFF}}) {
        // Declared outside the try block so that the listing can still be looked at after the
        // throw.
        console::TextScreen screen;
        auto file = makeBankFile({});
        putWord(file, 16, first);
        try {
            loadSoundBank(file, screen);
            ADD_FAILURE() << first << " was accepted";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.message(), "Bad record number");
        }
        EXPECT_EQ(screen.rowText(23).substr(0, 4), " 62 ") << "listing written first";
    }
}

TEST(Loader, Sound63ReachesItsFirstEndWordAtAnEvenDistance) {
    console::TextScreen screen;
    std::vector<FixtureSound> sounds(63);
    // No offset follows sound 63, so its length comes from searching for the end word two bytes at
    // a time. The pairs are FF 00, 00 FF, 34 12 and FF FF; just the last one matches, which gives
    // 8 bytes.
    sounds[62] = {"LAST", {0x00FF, 0xFF00, 0x1234}};  // FF at an odd distance must not end it
    SoundBank bank = loadSoundBank(makeBankFile(sounds), screen);
    EXPECT_EQ(bank.sound(63).soundLength, 8);
    EXPECT_EQ(bank.sound(63).sampleData, (Bytes{0xFF, 0, 0, 0xFF, 0xCB, 0xED, 0xFF, 0xFF}));

    auto cut = makeBankFile(sounds);
    // Without an end word the search runs off the file, and the sound loads empty instead of
    // taking whatever bytes are left.
    cut.resize(cut.size() - 2);  // no end word before the end of the file
    EXPECT_TRUE(loadSoundBank(cut, screen).sound(63).sampleData.empty());
}

TEST(Loader, Sound63BeyondPosition32767IsFound) {
    console::TextScreen screen;
    std::vector<FixtureSound> sounds(63);
    // The data starts at 1024; two sounds of 8250 * 2 + 2 = 16502 bytes and 60 empty ones of 2
    // bytes put sound 63 at 34148.
    sounds[0].words.assign(8250, 0x0101);  // two sounds of 16502 bytes push sound 63 past 32767
    sounds[1].words.assign(8250, 0x0101);
    sounds[62] = {"LAST", {0x1234}};
    Bytes file = makeBankFile(sounds);
    SoundBank bank = loadSoundBank(file, screen);
    EXPECT_EQ(bank.sound(1).soundLength, 16502);
    // Read as signed, 34148 is -31388. The loader must take it as unsigned again to find the
    // samples, unlike the first sound's offset, where a negative value is an error.
    EXPECT_LT(bank.sound(63).entry.offset, 0) << "the record holds it as a signed 16-bit value";
    EXPECT_EQ(bank.sound(63).sampleData, (Bytes{0xCB, 0xED, 0xFF, 0xFF}));
}

TEST(Loader, HeaderIsKeptAsFound) {
    console::TextScreen screen;
    auto file = makeBankFile({});
    SoundBank bank = loadSoundBank(file, screen);
    EXPECT_EQ(bank.header[0], 'S');
    EXPECT_EQ(bank.header[6], 63);
}

TEST(BankFile, FindsTheBankIgnoringCaseAndCreatesItWhenMissing) {
    testing::TempDir dir;
    {
        // The inner block ends this BankFile, and with it its hold on the file, before the folder
        // is opened a second time.
        BankFile f = BankFile::open(dir.path());
        EXPECT_TRUE(f.writable());
        EXPECT_EQ(f.path().filename(), "SOUNDS.CK1");
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "SOUNDS.CK1"));
    std::filesystem::rename(dir.path() / "SOUNDS.CK1", dir.path() / "sounds.ck1");
    testing::writeFile(dir.path() / "sounds.ck1", Bytes{1, 2, 3});
    BankFile f = BankFile::open(dir.path());
    EXPECT_EQ(f.path().filename(), "sounds.ck1");
    // Asking for more bytes than the file holds returns just the ones that are there.
    EXPECT_EQ(f.read(100), (Bytes{1, 2, 3}));
}

TEST(BankFile, ASecondOpenWhileLockedIsPermissionDenied) {
    testing::TempDir dir;
    BankFile first = BankFile::open(dir.path());
    try {
        BankFile second = BankFile::open(dir.path());
        ADD_FAILURE() << "second open succeeded";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.message(), "Permission denied");
    }
    first.close();
    // The refused open must leave nothing behind that still blocks the file once the first holder
    // has closed it.
    EXPECT_NO_THROW(BankFile::open(dir.path()));
}

TEST(BankFile, ANameHoldingNoRegularFileIsRefusedWithoutWaitingOrCreatingAnything) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const fs::path& bank, const fs::path& elsewhere)> make;
    };
    // Opening one end of a FIFO can wait for the other end, so a plain open might hang here. With
    // a link pointing nowhere, an open that creates missing files could follow the link and make
    // its target in the other folder.
    const std::vector<Case> cases = {
        {"a FIFO", [](const fs::path& bank, const fs::path&) { ::mkfifo(bank.c_str(), 0644); }},
        {"a folder", [](const fs::path& bank, const fs::path&) { fs::create_directory(bank); }},
        {"a link pointing nowhere",
         [](const fs::path& bank, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere / "TARGET.CK1", bank);
         }},
        {"a link to a FIFO",
         [](const fs::path& bank, const fs::path& elsewhere) {
             ::mkfifo((elsewhere / "pipe").c_str(), 0644);
             fs::create_symlink(elsewhere / "pipe", bank);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        testing::TempDir elsewhere;
        c.make(dir.path() / "SOUNDS.CK1", elsewhere.path());
        try {
            BankFile::open(dir.path());
            ADD_FAILURE() << "opened";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.message(), "Path/File access error");
        }
        EXPECT_FALSE(fs::exists(elsewhere.path() / "TARGET.CK1")) << "no file made elsewhere";
        // The entry made for the case must still be the one thing in the folder, so the refusal
        // left no new bank or temporary beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(BankFile, ALinkToARegularFileIsThatFile) {
    testing::TempDir dir;
    testing::TempDir elsewhere;
    testing::writeFile(elsewhere.path() / "bank", Bytes{4, 5, 6});
    std::filesystem::create_symlink(elsewhere.path() / "bank", dir.path() / "SOUNDS.CK1");
    BankFile f = BankFile::open(dir.path());
    EXPECT_TRUE(f.writable());
    EXPECT_EQ(f.read(100), (Bytes{4, 5, 6}));
}

TEST(BankFile, TheOpenRemovesTemporariesOfKilledSavesThatNoProgramHolds) {
    namespace fs = std::filesystem;
    testing::TempDir dir;
    testing::writeFile(dir.path() / "SOUNDS.CK1", Bytes{1});
    // A temporary's name is a dot, the bank's name, ".tonebank-" and six characters. Both of these
    // fit; what sets them apart is that one gets locked below.
    const fs::path leftover = dir.path() / ".SOUNDS.CK1.tonebank-a1B2c3";
    const fs::path held = dir.path() / ".SOUNDS.CK1.tonebank-d4E5f6";
    for (const fs::path& p : {leftover, held}) testing::writeFile(p, Bytes{2});
    // Names that are not this bank's temporaries, and a link that must not be followed.
    const std::vector<std::string> others = {".SOUNDS.CK1.tonebank-toolong",
                                             ".OTHER.tonebank-a1B2c3", "SOUNDS.CK1.tonebank-a1B2c3",
                                             "victim", ".SOUNDS.CK1.tonebank-link00"};
    // Stops one short, because the last name becomes the link below and not a plain file.
    for (std::size_t k = 0; k + 1 < others.size(); ++k) {
        testing::writeFile(dir.path() / others[k], Bytes{3});
    }
    fs::create_symlink(dir.path() / "victim", dir.path() / others.back());
    // A save in progress holds its temporary locked.
    const int saving = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    // flock() locks belong to the open file, not the process, so this one also counts against a
    // separate open made by the same test.
    ASSERT_EQ(::flock(saving, LOCK_EX | LOCK_NB), 0);
    // While another editor holds the bank, a second one is kept out and removes nothing.
    const int editing = ::open((dir.path() / "SOUNDS.CK1").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(holdAsEditor(editing, true), 0);
    EXPECT_THROW(BankFile::open(dir.path()), FatalError);
    // The refused open must fail before it clears anything, since the holder of the bank may still
    // be using its temporaries.
    EXPECT_TRUE(fs::exists(leftover));
    ::close(editing);

    // The bank is free again by now, while the descriptor in saving stays open until after this
    // call so that its lock is in force during the clearing.
    BankFile f = BankFile::open(dir.path());
    ::close(saving);

    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(held));
    for (const std::string& name : others) {
        // symlink_status() looks at the link itself, so a removed link is noticed even though its
        // target is still there.
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir.path() / name))) << name;
    }
    EXPECT_EQ(testing::readFile(dir.path() / "victim"), Bytes{3});
}

}  // namespace
}  // namespace tonebank::soundbank
