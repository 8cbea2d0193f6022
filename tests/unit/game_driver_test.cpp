#include "playback/game_driver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "playback/synthesis/offline_renderer.h"
#include "support/signal_analysis.h"

#include "soundbank/sound_bank.h"
#include "support/sound_bytes.h"

namespace tonebank::playback {
namespace {

// Memory-form bytes of file-form words (the same conversion both ways).
soundbank::Bytes memoryForm(const std::vector<std::uint16_t>& words) {
    return testing::soundBytes(testing::fileWords(words), false);
}

constexpr Clocks kWord = 8192;

TEST(GameDriver, OneWordPerRestPeriodWithZeroWordsAsSilenceAndTheEndWordStopping) {
    auto events = gameDriverEvents(memoryForm({1000, 1000, 0, 0, 2000, 0xFFFF, 3000}));
    const std::vector<SpeakerEvent> expected = {
        {0, EventKind::speakerOn, 0},
        {0, EventKind::divisorLoaded, 1000},
        {kWord, EventKind::divisorLoaded, 1000},  // reloaded every word, as the driver does
        {2 * kWord, EventKind::speakerOff, 0},
        {4 * kWord, EventKind::speakerOn, 0},
        {4 * kWord, EventKind::divisorLoaded, 2000},
        {5 * kWord, EventKind::speakerOff, 0},  // FF FF: nothing after it plays
    };
    EXPECT_EQ(events, expected);
}

TEST(GameDriver, ASoundWithoutItsEndWordStopsAtTheEndOfItsData) {
    auto events = gameDriverEvents(memoryForm({500, 600}));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events.back(), (SpeakerEvent{2 * kWord, EventKind::speakerOff, 0}));
    EXPECT_EQ(gameDriverEvents({}), (std::vector<SpeakerEvent>{{0, EventKind::speakerOff, 0}}));
    // A stray odd byte is no word.
    EXPECT_EQ(gameDriverEvents({0x12}).size(), 1u);
}

TEST(GameDriver, SilentWordsBeforeTheFirstToneKeepTheirTime) {
    auto events = gameDriverEvents(memoryForm({0, 0, 0, 1000, 0xFFFF}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (SpeakerEvent{3 * kWord, EventKind::speakerOn, 0}));

    // Rendered, word k starts k rest periods after word 0, whatever came before it: the tone's
    // first edge is three words in, and nothing sounds before it.
    for (int rate : {8000, 48000}) {
        const auto out = renderEvents(events, rate, {false, 1.0f});
        const double start =
            kLeadInFrames + 3.0 * static_cast<double>(kWord) * rate / kInputClockHz;
        const auto quiet = static_cast<std::size_t>(start) - BlepSynth::kHalfWidth;
        for (std::size_t n = 0; n < quiet; ++n) ASSERT_EQ(out[n], 0.0f) << n << " at " << rate;
        const auto rise =
            testing::risingCrossings(out, 0.5f, quiet, quiet + 2 * BlepSynth::kHalfWidth);
        ASSERT_FALSE(rise.empty()) << rate << " Hz";
        EXPECT_NEAR(rise[0], start, 0.5) << rate << " Hz";
    }
}

}  // namespace
}  // namespace tonebank::playback
