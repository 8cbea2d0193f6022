// The bytes a save writes: header, directory offsets from the data actually held, the data in
// file form, the closing 13 10, and the banks too large for the file's 16-bit fields.
#include "soundbank/bank_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "soundbank/loader.h"
#include "support/bank_fixture.h"

namespace tonebank::soundbank {
namespace {

using testing::FixtureSound;
using testing::loadBank;
using testing::makeBankFile;
using testing::putWord;

// A refusal is recorded as a failure with its problem text and gives empty bytes, since
// EXPECT_TRUE does not stop the test. Tests that expect a refusal or need the offsets call
// bankImage themselves.
Bytes imageOf(const SoundBank& bank) {
    ImageResult result = bankImage(bank);
    EXPECT_TRUE(result.image) << result.problem;
    return result.image ? result.image->bytes : Bytes{};
}

std::uint16_t wordAt(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

// Records of 16 bytes follow the 16-byte header: sound 1 is at 16 and sound 63 at 1008, so the
// directory ends where the data starts, at 1024.
std::uint16_t recordOffset(const Bytes& image, int sound) {
    return wordAt(image, kHeaderBytes + kEntryBytes * static_cast<std::size_t>(sound - 1));
}

// A bank of varied sounds, names and attributes, as the game's own files have them.
Bytes sampleFile() {
    // Covers an empty name with no samples, a name that fills all 12 bytes and leaves no room for
    // a NUL, and a sample one below the end word FFFF.
    return makeBankFile({
        {"BEEP", {0x0100, 0xFE12, 0x0000, 0x2000}, 1, 2},
        {"", {}},
        {"TWELVECHARSX", std::vector<std::uint16_t>(40, 0x1234), 7, 9},
        {"LOW", {0xFFFE, 0x0001}},
    });
}

TEST(BankImage, OfALoadedSavedFileIsThatFileWithItsClosingLineEnd) {
    Bytes original = sampleFile();
    Bytes saved = imageOf(loadBank(original));

    Bytes expected = original;
    expected.push_back(13);
    expected.push_back(10);
    EXPECT_EQ(saved, expected);
    // Saving a file that already ends in 13 10 must not add a second pair, so the loader may not
    // count those bytes as data of the last sound.
    EXPECT_EQ(imageOf(loadBank(saved)), saved);
}

TEST(BankImage, RecordsHoldOffsetsFrom1024FollowingEachSoundsData) {
    SoundBank bank = loadBank(sampleFile());
    // Neither edit touches soundLength, so the offsets can only come out right if they are summed
    // from the data held: sound 4 must start 6 bytes after sound 3.
    bank.sound(3).sampleData.resize(6);
    bank.sound(40).sampleData = {1, 2, 255, 255};
    Bytes image = imageOf(bank);

    long expected = kDataStart;
    for (int s = 1; s <= kSoundCount; ++s) {
        EXPECT_EQ(recordOffset(image, s), expected) << "sound " << s;
        expected += static_cast<long>(bank.sound(s).sampleData.size());
    }
    EXPECT_EQ(image.size(), static_cast<std::size_t>(expected) + 2);
}

TEST(BankImage, RecordsKeepAttributesAndNamesAsTheyStand) {
    SoundBank bank = loadBank(sampleFile());
    bank.sound(5).entry.attr1 = 0xAB;
    // Bytes after the first NUL must survive too, so a record has to take all 12 name bytes and
    // not stop as a C string would.
    bank.sound(5).entry.name = {'N', 0, 'U', 'L', 0, 0, 'S', 0, 0, 0, 0, 'x'};
    Bytes image = imageOf(bank);

    for (int s = 1; s <= kSoundCount; ++s) {
        const SoundEntry& entry = bank.sound(s).entry;
        const std::size_t at = kHeaderBytes + kEntryBytes * static_cast<std::size_t>(s - 1);
        EXPECT_EQ(image[at + 2], entry.attr1) << "sound " << s;
        EXPECT_EQ(image[at + 3], entry.attr2) << "sound " << s;
        EXPECT_TRUE(std::equal(entry.name.begin(), entry.name.end(), image.begin() + at + 4))
            << "sound " << s;
    }
}

TEST(BankImage, WritesTheDataInFileForm) {
    SoundBank bank;
    // Bytes 1 to 254 are stored as 255 less their value, so 1 becomes 254 and 18 becomes 237. 0
    // and 255 stay as they are: the end word FF FF remains one, and a sample of two zero bytes
    // does not turn into one.
    bank.sound(1).sampleData = {0, 1, 18, 237, 254, 255, 255, 255};
    bank.sound(1).soundLength = 8;
    Bytes image = imageOf(bank);

    EXPECT_EQ(Bytes(image.begin() + kDataStart, image.begin() + kDataStart + 8),
              (Bytes{0, 254, 237, 18, 1, 255, 255, 255}));
    EXPECT_EQ(bank.sound(1).sampleData, (Bytes{0, 1, 18, 237, 254, 255, 255, 255}))
        << "the bank keeps its memory form";
}

TEST(BankImage, EndsWith13And10AfterTheLastSound) {
    SoundBank bank = loadBank(sampleFile());
    bank.sound(kSoundCount).sampleData = {9, 8, 255, 255};
    Bytes image = imageOf(bank);

    ASSERT_GE(image.size(), 6u);
    EXPECT_EQ(Bytes(image.end() - 6, image.end()), (Bytes{246, 247, 255, 255, 13, 10}));
}

TEST(BankImage, TwoMoreBytesInOneSoundMoveOnlyTheLaterRecords) {
    // Growing sound 62 moves one record and growing sound 63 moves none, yet the size field must
    // rise by 2 in each case.
    for (int grown : {1, 2, 31, 62, 63}) {
        SCOPED_TRACE("sound " + std::to_string(grown));
        SoundBank bank = loadBank(sampleFile());
        Bytes before = imageOf(bank);
        Bytes& data = bank.sound(grown).sampleData;
        data.insert(data.begin(), {0, 0});
        bank.sound(grown).soundLength =
            static_cast<std::int16_t>(bank.sound(grown).soundLength + 2);
        Bytes after = imageOf(bank);

        EXPECT_EQ(after.size(), before.size() + 2);
        for (int s = 1; s <= kSoundCount; ++s) {
            EXPECT_EQ(recordOffset(after, s), recordOffset(before, s) + (s > grown ? 2 : 0))
                << "sound " << s;
        }
        EXPECT_EQ(wordAt(after, 4), wordAt(before, 4) + 2) << "the header's size field";
    }
}

TEST(BankImage, KeepsASignedHeaderWithItsSizeBroughtUpToDate) {
    SoundBank bank = loadBank(sampleFile());
    // Only bytes 4 and 5 (0x11 0x22) may change. The first four bytes mark the header as one to
    // keep, and bytes 6 to 15 come through untouched, even where they differ from the standard
    // header.
    bank.header = {'S', 'N', 'D', 0, 0x11, 0x22, 63, 0, 60, 0, 1, 2, 3, 4, 5, 6};
    bank.sound(2).sampleData = {0, 0, 255, 255};
    Bytes image = imageOf(bank);

    Bytes expected(bank.header.begin(), bank.header.end());
    // The size field leaves out the closing 13 10, hence the 2 taken off.
    putWord(expected, 4, static_cast<std::uint16_t>(image.size() - 2));
    EXPECT_EQ(Bytes(image.begin(), image.begin() + kHeaderBytes), expected);
}

TEST(BankImage, ReplacesAnyOtherHeaderWithTheStandardOne) {
    // All four bytes S, N, D and NUL have to match; one that differs discards the whole header,
    // including the bytes after the size field.
    const std::vector<std::array<std::uint8_t, kHeaderBytes>> headers = {
        {},                                                           // a file saved with zeros
        {'s', 'n', 'd', 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},       // wrong case
        {'S', 'N', 'D', ' ', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},  // no NUL after SND
        {'X', 'N', 'D', 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& header : headers) {
        SoundBank bank = loadBank(sampleFile());
        bank.header = header;
        Bytes image = imageOf(bank);

        Bytes expected = {'S', 'N', 'D', 0, 0, 0, 63, 0, 60, 0, 0, 0, 0, 0, 0, 0};
        putWord(expected, 4, static_cast<std::uint16_t>(image.size() - 2));
        EXPECT_EQ(Bytes(image.begin(), image.begin() + kHeaderBytes), expected)
            << "header starting " << int(header[0]) << " " << int(header[3]);
    }
}

TEST(BankImage, TwoSavesInARowAreIdentical) {
    SoundBank bank = loadBank(sampleFile());
    bank.sound(4).sampleData.insert(bank.sound(4).sampleData.begin(), {5, 6});
    ImageResult first = bankImage(bank);
    ASSERT_TRUE(first.image);
    // Puts the image's offsets into the bank's entries. The second save must not build on them, or
    // its records would drift from the first.
    applyOffsets(bank, *first.image);
    ImageResult second = bankImage(bank);
    ASSERT_TRUE(second.image);
    EXPECT_EQ(second.image->bytes, first.image->bytes);
    EXPECT_EQ(bank.sound(5).entry.offset,
              static_cast<std::int16_t>(recordOffset(first.image->bytes, 5)));
}

TEST(BankImage, ReloadsAsTheEditedBank) {
    SoundBank bank = loadBank(sampleFile());
    bank.sound(1).sampleData = {1, 2, 3, 4, 255, 255};
    bank.sound(1).soundLength = 6;
    bank.sound(2).sampleData = {254, 0, 255, 255};
    bank.sound(2).soundLength = 4;
    bank.sound(kSoundCount).sampleData = {7, 7, 255, 255};
    bank.sound(kSoundCount).soundLength = 4;
    ImageResult result = bankImage(bank);
    ASSERT_TRUE(result.image);
    // The bank takes over the new offsets before its sounds are compared whole with the reloaded
    // ones; the lengths were set by hand above for the same comparison.
    applyOffsets(bank, *result.image);

    SoundBank reloaded = loadBank(result.image->bytes);
    for (int s = 1; s <= kSoundCount; ++s) {
        EXPECT_EQ(reloaded.sound(s), bank.sound(s)) << "sound " << s;
    }
}

TEST(BankImage, ReloadsABankWhoseOffsetsPass32767) {
    SoundBank bank;
    // Each of these sounds takes 20002 bytes, so sound 2 starts at 21026 and sound 3 at 41028,
    // which a signed 16-bit field holds as -24508. The data ends at 61030, within the 65535 limit.
    for (int s : {1, 2, kSoundCount}) {
        Bytes& data = bank.sound(s).sampleData;
        data.assign(20000, static_cast<std::uint8_t>(s));
        data.push_back(255);
        data.push_back(255);
        bank.sound(s).soundLength = static_cast<std::int16_t>(data.size());
    }
    ImageResult result = bankImage(bank);
    ASSERT_TRUE(result.image) << result.problem;
    applyOffsets(bank, *result.image);
    ASSERT_LT(bank.sound(3).entry.offset, 0) << "stored as a negative 16-bit number";

    SoundBank reloaded = loadBank(result.image->bytes);
    for (int s = 1; s <= kSoundCount; ++s) {
        EXPECT_EQ(reloaded.sound(s), bank.sound(s)) << "sound " << s;
    }
}

// A directory whose offsets give sound 3 a negative length and sound 5 an odd one.
Bytes fileWithIrregularLengths() {
    Bytes file = makeBankFile({{"A", {0x1111}},
                               {"B", {0x2222}},
                               {"C", {0x3333}},
                               {"D", {0x4444}},
                               {"E", {0x5555, 0x6666}}});
    const std::size_t record3 = kHeaderBytes + 2 * kEntryBytes;
    const std::size_t record6 = kHeaderBytes + 5 * kEntryBytes;
    // A sound's recorded length is the next record's offset less its own. Placing sound 3 ten
    // bytes past the start of sound 4 makes its length -10, and sound 2 reaches further as a
    // result.
    putWord(file, record3, static_cast<std::uint16_t>(wordAt(file, record3 + kEntryBytes) + 10));
    // Sound 6 now starts one byte early, which takes a byte from sound 5 and makes its length odd.
    putWord(file, record6, static_cast<std::uint16_t>(wordAt(file, record6) - 1));
    return file;
}

TEST(BankImage, FollowsTheDataWhereRecordedLengthsDisagreeWithIt) {
    SoundBank bank = loadBank(fileWithIrregularLengths());
    ASSERT_LT(bank.sound(3).soundLength, 0);
    ASSERT_EQ(bank.sound(5).soundLength % 2, 1);
    // An odd string that a command changed while its recorded length stayed.
    bank.sound(5).sampleData.pop_back();

    ImageResult result = bankImage(bank);
    ASSERT_TRUE(result.image);
    const Bytes& image = result.image->bytes;
    EXPECT_EQ(recordOffset(image, 4), recordOffset(image, 3)) << "sound 3 holds no data";
    EXPECT_EQ(recordOffset(image, 6) - recordOffset(image, 5), bank.sound(5).sampleData.size());

    SoundBank reloaded = loadBank(image);
    for (int s = 1; s <= kSoundCount; ++s) {
        EXPECT_EQ(reloaded.sound(s).sampleData, bank.sound(s).sampleData) << "sound " << s;
        // The save lays the sounds end to end by the data they hold, so a reload derives lengths
        // that agree with it and the negative and odd ones are gone.
        EXPECT_EQ(reloaded.sound(s).soundLength,
                  static_cast<std::int16_t>(bank.sound(s).sampleData.size()))
            << "sound " << s;
    }
}

struct SizeCase {
    const char* what;
    std::vector<std::size_t> lengths;  // of sounds 1, 2, ...
    const char* problem;               // "" when the bank can be written
};

TEST(BankImage, RefusesBanksTheFilesSixteenBitFieldsCannotHold) {
    // A sound may have 32767 bytes, the most a signed 16-bit length holds. The bank's limit counts
    // header, directory and data but not the closing 13 10: 1024 + 32767 + 31744 = 65535 just
    // fits, and one byte more is refused. Three sounds of 30000 each pass the first limit and fail
    // the second.
    const std::vector<SizeCase> cases = {
        {"the longest sound", {32767}, ""},
        {"a sound one byte longer", {32768}, "sound 1 is 32768 bytes, over 32767"},
        {"a long sound further on", {2, 4, 40000}, "sound 3 is 40000 bytes, over 32767"},
        {"a bank ending at 65535", {32767, 31744}, ""},
        {"a bank one byte larger", {32767, 31745}, "the bank would be 65536 bytes, over 65535"},
        {"offsets past 65535", {30000, 30000, 30000}, "the bank would be 91024 bytes, over 65535"},
    };
    for (const SizeCase& c : cases) {
        SoundBank bank;
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            // No end word is added and soundLength is left alone, so the size of the data alone
            // decides each case.
            bank.sounds[i].sampleData.assign(c.lengths[i], 7);
        }
        ImageResult result = bankImage(bank);
        EXPECT_EQ(result.problem, c.problem) << c.what;
        EXPECT_EQ(result.image.has_value(), std::string(c.problem).empty()) << c.what;
        if (result.image) {
            EXPECT_EQ(wordAt(result.image->bytes, 4), result.image->bytes.size() - 2) << c.what;
        }
    }
}

}  // namespace
}  // namespace tonebank::soundbank
