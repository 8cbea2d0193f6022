/*
 * Builds small sound banks in memory, spoils them in known ways and looks for the problem
 * checkBankFile reports, by sound number, byte offset and a piece of its text. Sound 0 stands for
 * the file as a whole. The expected offsets follow from the layout: sound n's record begins at
 * byte 16 * n, data begin at 1024, and a sound takes two bytes per sample plus two for its end
 * word. Where the check has to agree with the editor or the save, the same bank also goes through
 * loadBank or bankImage.
 */
#include "soundbank/check.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "soundbank/bank_image.h"
#include "soundbank/loader.h"
#include "support/bank_fixture.h"

namespace tonebank::soundbank {
namespace {

using testing::loadBank;
using testing::makeBankFile;
using testing::putWord;

// The two bytes 13 10 follow the last sound's end word, so the last sound's data end two bytes
// before the file does.
Bytes savedStyleBank() {
    Bytes file = makeBankFile({{"A", {1, 2}}, {"B", {3}}});
    file.push_back(13);
    file.push_back(10);
    return file;
}

TEST(CheckBankFile, AWellFormedBankHasNoProblems) {
    EXPECT_TRUE(checkBankFile(makeBankFile({{"A", {1, 2}}, {"B", {3}}})).empty());
    EXPECT_TRUE(checkBankFile(savedStyleBank()).empty()) << "the 13 10 after a save is expected";
}

TEST(CheckBankFile, EachKindOfDamageIsReportedWithItsSoundAndOffset) {
    struct Case {
        // Applied to a fresh bank per case, so no damage carries over into the next one.
        const char* name;
        std::function<void(Bytes&)> damage;
        int sound;
        // -1 stands for the end of the undamaged file, which is not known until the bank is built.
        long offset;
        const char* text;  // a piece of the message
    };
    // Sound 1 lies at 1024 to 1029 and sound 2 at 1030 to 1033. A sound's length is the next
    // sound's offset less its own, so damage to one record shows up in the sound before it:
    // writing 1029 into sound 2's record at byte 32 gives sound 1 the odd length 5, and writing
    // 1000 there gives 1000 - 1024 = -24. Writing 1030 into sound 3's record makes it start where
    // sound 2 does and leaves sound 2 with 0 bytes.
    const Case cases[] = {
        {"no signature", [](Bytes& f) { f[0] = 'X'; }, 0, 0, "SND"},
        {"wrong size field", [](Bytes& f) { putWord(f, 4, 1234); }, 0, 4, "size field"},
        {"odd length", [](Bytes& f) { putWord(f, 32, 1024 + 5); }, 1, 1024, "odd length"},
        {"negative length", [](Bytes& f) { putWord(f, 32, 1000); }, 1, 16, "negative length -24"},
        {"data inside the directory", [](Bytes& f) { putWord(f, 16, 1000); }, 1, 16,
         "offset 1000 lies inside the header and directory"},
        {"missing end word", [](Bytes& f) { f[1024 + 4] = 0; }, 1, 1028, "FF FF"},
        {"a sound that holds nothing", [](Bytes& f) { putWord(f, 48, 1030); }, 2, 1030,
         "holds nothing, not even its end word FF FF: the game plays on into the next sound"},
        {"offset past the end", [](Bytes& f) { putWord(f, 16 + 16 * 62, 60000); }, 63, 16 + 16 * 62,
         "outside the file"},
        {"data after the last sound", [](Bytes& f) { f.push_back(7); }, 0, -1, "after the last"},
        {"FF FF before the end word", [](Bytes& f) { putWord(f, 1024, 0xFFFF); }, 1, 1024,
         "sample 1 of 2 is FF FF"},
    };
    for (const Case& c : cases) {
        Bytes file = makeBankFile({{"A", {1, 2}}, {"B", {3}}});
        // Taken before the damage, because the case that appends a byte moves the end, and the
        // problem is expected where the extra byte starts.
        long end = static_cast<long>(file.size());
        c.damage(file);
        auto problems = checkBankFile(file);
        // One spoiled field can raise several problems, so the expected one may stand anywhere in
        // the list.
        bool found = false;
        for (const auto& p : problems) {
            long offset = c.offset < 0 ? end : c.offset;
            if (p.sound == c.sound && p.offset == offset &&
                p.text.find(c.text) != std::string::npos) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.name << ": "
                           << (problems.empty() ? "no problem" : problems[0].text);
    }
}

// Offsets are read unsigned, as the loader and the save read them: a bank that the save writes
// past 32 KB is as good as a small one.
TEST(CheckBankFile, ABankPast32KBThatTheSaveWritesHasNoProblems) {
    // 63 sounds of 300 samples take 602 bytes each, 37926 in all; with the 1024 before them and
    // the 13 10 the save adds, that makes 38952.
    std::vector<testing::FixtureSound> sounds(kSoundCount);
    for (auto& sound : sounds) sound.words.assign(300, 0x0404);
    auto image = bankImage(loadBank(makeBankFile(sounds))).image;
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->bytes.size(), 38952u);
    // Index 53 is sound 54, at 1024 + 53 * 602 = 32930. A signed 16-bit reading would turn that
    // into -32606, and the sound would seem to lie before the directory.
    ASSERT_GT(filePosition(image->offsets[53]), 32767) << "sound 54 onwards lie past 32 KB";

    for (const auto& p : checkBankFile(image->bytes)) {
        ADD_FAILURE() << "sound " << p.sound << ", byte " << p.offset << ": " << p.text;
    }
}

// Every reader stops a sound at its first FF FF: one problem per sound, at that sample, with the
// count of samples that are then never played.
TEST(CheckBankFile, AnFfFfAmongASoundsSamplesIsReportedOnceWithWhatIsNeverPlayed) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> words;
        long sample;  // the first FF FF, or 0 for none
        const char* text;
    };
    // In the last case the bytes are 01 FF, FF 01, FF 00: two FF bytes do stand side by side, but
    // across two samples. The search has to step by whole words from the start of the sound, or it
    // would stop there.
    const Case cases[] = {
        {"in the middle", {1, 0xFFFF, 3, 4, 5}, 2, "the 3 samples after it are never played"},
        {"one sample after it", {1, 2, 0xFFFF, 4}, 3, "the 1 sample after it is never played"},
        {"the last sample", {1, 2, 0xFFFF}, 3, "a word before its end word"},
        {"two of them", {0xFFFF, 2, 0xFFFF, 4}, 1, "the 3 samples after it"},
        {"halves of FF FF only", {0xFF01, 0x01FF, 0x00FF}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = makeBankFile({{"A", {7}}, {"B", c.words}, {"C", {8}}});
        const auto problems = checkBankFile(file);
        if (c.sample == 0) {
            EXPECT_TRUE(problems.empty()) << problems.front().text;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].sound, 2);
        // Sound 1 takes 4 bytes, its one sample and its end word, so sound 2 starts at 1028. For a
        // first FF FF at sample 2 this gives 1030.
        EXPECT_EQ(problems[0].offset, 1024 + 4 + 2 * (c.sample - 1));
        EXPECT_NE(problems[0].text.find(c.text), std::string::npos) << problems[0].text;
    }
}

TEST(CheckBankFile, AFirstOffsetTheEditorRefusesIsReported) {
    Bytes file = makeBankFile({{"A", {1, 2}}});
    // Sound 1's offset now lies far beyond this small file. The problem is expected first in the
    // list, ahead of whatever the displaced offset causes further on.
    putWord(file, 16, 40000);
    auto problems = checkBankFile(file);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].sound, 1);
    EXPECT_EQ(problems[0].offset, 16);
    EXPECT_NE(problems[0].text.find("Bad record number"), std::string::npos) << problems[0].text;
}

// Sound 62's data may end exactly where the file does (sound 63 then has nothing); in a file one
// byte shorter, they reach past its end.
TEST(CheckBankFile, Sound62EndingAtTheEndOfTheFileIsInsideIt) {
    struct Case {
        long cut;  // bytes taken off the end after sound 62's data
        bool pastTheEnd;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.cut);
        std::vector<testing::FixtureSound> sounds(62);
        // Index 61 is sound 62, the last one given.
        sounds[61] = {"LAST", {1, 2, 3}};
        Bytes file = makeBankFile(sounds);
        // Sound 63's offset is also where sound 62's data end. It is read before the resize, which
        // then leaves either the whole of sound 62 or all but the last byte of its end word.
        const long start63 = filePosition(readEntry(file, 63).offset);
        file.resize(static_cast<std::size_t>(start63 - c.cut));

        bool past = false, sound63 = false;
        for (const auto& p : checkBankFile(file)) {
            // Both flags gather over the whole list, since sound 63 is reported in either case and
            // the order of the problems is not fixed here.
            past |= p.sound == 62 && p.text.find("past the end") != std::string::npos;
            sound63 |= p.sound == 63;
        }
        EXPECT_EQ(past, c.pastTheEnd);
        EXPECT_TRUE(sound63) << "sound 63 has no data left";
    }
}

TEST(CheckBankFile, AFileLargerThanWhatIsReadSaysHowLargeAndCountsAllItsTrailingBytes) {
    Bytes start = savedStyleBank();
    // The 13 10 count as trailing data here: they are no longer the last two bytes of the file, so
    // the allowance made for a save does not apply.
    const std::size_t end = start.size() - 2;  // where the last sound's data end
    start.resize(kMaxBankReadBytes, 0);
    const std::uint64_t fileBytes = 16u << 20;

    // The buffer holds the first 4 MB and the second argument gives the full 16 MB. The trailing
    // count has to come from that argument; taken from the buffer it would be 12 MB short.
    const std::vector<Problem> problems = checkBankFile(start, fileBytes);

    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].sound, 0);
    EXPECT_EQ(problems[0].text,
              "the file is 16777216 bytes, larger than any bank can be; only its first 4194304 "
              "bytes are checked");
    EXPECT_EQ(problems[1].offset, static_cast<long>(end));
    EXPECT_EQ(problems[1].text,
              std::to_string(fileBytes - end) + " bytes of data after the last sound");
}

// The editor looks for sound 63's end word no further than a sound's data can reach; a sound 63
// that runs longer loads empty, and a save would drop it.
TEST(CheckBankFile, ASound63TooLongForTheEditorIsReported) {
    struct Case {
        std::size_t words;  // before its end word
        bool reported;
    };
    // 16382 samples and the end word make 32766 bytes, which fits; one sample more makes 32768,
    // past the largest signed 16-bit length of 32767. An even length cannot hit 32767 itself, so
    // these two are neighbours.
    for (const Case c : {Case{16382, false}, Case{16383, true}}) {
        SCOPED_TRACE(c.words);
        std::vector<testing::FixtureSound> sounds(kSoundCount);
        sounds[62] = {"LONG", std::vector<std::uint16_t>(c.words, 0x0404)};
        const Bytes file = makeBankFile(sounds);
        // Ties the report to what the loader does: the sound is reported exactly when it loads
        // empty.
        EXPECT_EQ(loadBank(file).sound(63).sampleData.empty(), c.reported);

        const auto problems = checkBankFile(file);
        if (!c.reported) {
            EXPECT_TRUE(problems.empty()) << problems.front().text;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].sound, 63);
        EXPECT_EQ(problems[0].offset, filePosition(readEntry(file, 63).offset));
        EXPECT_EQ(problems[0].text,
                  "the sound runs 32768 bytes to its FF FF, over the 32767 a sound holds: the "
                  "editor loads it empty");
    }
}

TEST(CheckBankFile, ATruncatedDirectoryIsOneProblem) {
    // The directory ends at 1024, so no record can be relied on. One problem at the file's end,
    // byte 100, takes the place of one per sound, and the zero header adds none.
    auto problems = checkBankFile(Bytes(100, 0));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].offset, 100);
}

}  // namespace
}  // namespace tonebank::soundbank
