/*
 * Builds the demo bank in memory and holds it to three things: the bytes committed in the source
 * tree, the layout of a bank file, and a mix of sounds. The first two tests work on the bytes from
 * makeDemoBank, the last on the list from demoSounds. A change to the generator's output therefore
 * needs the committed file written again.
 */
#include "demo_bank.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "soundbank/check.h"
#include "support/bank_fixture.h"

namespace tonebank::demo {
namespace {

TEST(DemoBank, TheCommittedFileIsWhatTheGeneratorWrites) {
    soundbank::Bytes committed =
        testing::readFile(std::filesystem::path(TONEBANK_SOURCE_DIR) / "demo" / "SOUNDS.CK1");
    EXPECT_TRUE(committed == makeDemoBank())
        << "demo/SOUNDS.CK1 is stale: run `make demo` and commit it";
}

TEST(DemoBank, IsLaidOutAsASavedBankWithTheStandardHeader) {
    soundbank::Bytes bank = makeDemoBank();
    EXPECT_TRUE(soundbank::checkBankFile(bank).empty());
    const soundbank::Bytes header(bank.begin(), bank.begin() + 16);
    // The last two bytes are 13 and 10, and the header stores the offset where they begin, low
    // byte first: an end of 0x1234 would be stored as 0x34, 0x12.
    const std::size_t end = bank.size() - 2;
    const soundbank::Bytes expected{'S',
                                    'N',
                                    'D',
                                    0,
                                    static_cast<std::uint8_t>(end & 0xFF),
                                    static_cast<std::uint8_t>(end >> 8),
                                    63,
                                    0,
                                    60,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0};
    EXPECT_EQ(header, expected);
    EXPECT_EQ(bank[16] | (bank[17] << 8), 1024);
    EXPECT_EQ(bank[end], 13);
    EXPECT_EQ(bank[end + 1], 10);
    EXPECT_LT(bank.size(), 12u * 1024);
}

TEST(DemoBank, OffersTheShapesOfSoundTheEditorShouldBeTriedOn) {
    const std::vector<DemoSound> sounds = demoSounds();
    // Stops here on a wrong count, since the loop over sounds 60 to 63 below indexes up to
    // sounds[62].
    ASSERT_EQ(sounds.size(), 63u);
    auto count = [&](auto predicate) {
        return std::count_if(sounds.begin(), sounds.end(), predicate);
    };
    auto hasRest = [](const DemoSound& s) {
        return std::find(s.words.begin(), s.words.end(), 0) != s.words.end();
    };
    EXPECT_GE(count([](const DemoSound& s) { return s.words.size() > 50; }), 3);
    EXPECT_GE(count([](const DemoSound& s) { return s.words.size() >= 200; }), 1);
    EXPECT_GE(count(hasRest), 1);
    EXPECT_GE(count([](const DemoSound& s) { return s.words.empty(); }), 1);
    EXPECT_GE(count([](const DemoSound& s) { return s.name.size() == 12; }), 1);
    EXPECT_GE(count([](const DemoSound& s) { return s.name.size() < 12; }), 1);
    for (int k = 60; k <= 63; ++k) EXPECT_LE(sounds[k - 1].words.size(), 8u) << "sound " << k;
    for (const DemoSound& s : sounds) {
        // 0xFFFF ends a sound, so one among the words would cut off whatever follows it.
        EXPECT_TRUE(std::none_of(s.words.begin(), s.words.end(),
                                 [](std::uint16_t w) { return w == 0xFFFF; }))
            << s.name << " holds an end word inside";
    }
}

}  // namespace
}  // namespace tonebank::demo
