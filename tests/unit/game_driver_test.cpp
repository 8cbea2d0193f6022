#include "playback/game_driver.h"

#include <gtest/gtest.h>

#include "soundbank/sound_bank.h"

namespace tonebank::playback {
namespace {

// Memory-form bytes of file-form words.
soundbank::Bytes memoryForm(std::initializer_list<std::uint16_t> words) {
    soundbank::Bytes data;
    for (auto w : words) {
        data.push_back(soundbank::fileForm(static_cast<std::uint8_t>(w & 0xFF)));
        data.push_back(soundbank::fileForm(static_cast<std::uint8_t>(w >> 8)));
    }
    return data;
}

constexpr Clocks kWord = 8192;

TEST(GameDriver, OneWordPerRestPeriodWithZeroWordsAsSilenceAndTheEndWordStopping) {
    auto events = gameDriverEvents(memoryForm({1000, 1000, 0, 0, 2000, 0xFFFF, 3000}));
    const std::vector<SpeakerEvent> expected = {
        {0, EventKind::kSpeakerOn, 0},
        {0, EventKind::kDivisorLoaded, 1000},
        {kWord, EventKind::kDivisorLoaded, 1000},  // reloaded every word, as the driver does
        {2 * kWord, EventKind::kSpeakerOff, 0},
        {4 * kWord, EventKind::kSpeakerOn, 0},
        {4 * kWord, EventKind::kDivisorLoaded, 2000},
        {5 * kWord, EventKind::kSpeakerOff, 0},  // FF FF: nothing after it plays
    };
    EXPECT_EQ(events, expected);
}

TEST(GameDriver, ASoundWithoutItsEndWordStopsAtTheEndOfItsData) {
    auto events = gameDriverEvents(memoryForm({500, 600}));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events.back(), (SpeakerEvent{2 * kWord, EventKind::kSpeakerOff, 0}));
    EXPECT_EQ(gameDriverEvents({}), (std::vector<SpeakerEvent>{{0, EventKind::kSpeakerOff, 0}}));
    // A stray odd byte is no word.
    EXPECT_EQ(gameDriverEvents({0x12}).size(), 1u);
}

}  // namespace
}  // namespace tonebank::playback
