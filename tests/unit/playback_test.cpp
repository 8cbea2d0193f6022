// Playing sounds: the divisor of a word, the events of whole-sound and single-sample playback,
// how a sound ends, keys typed meanwhile, and the offline rendering's timing and tones.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "console/console.h"
#include "console/key.h"
#include "playback/model/clock.h"
#include "playback/model/event_timeline.h"
#include "playback/model/speaker.h"
#include "playback/playback.h"
#include "playback/synthesis/offline_renderer.h"
#include "support/signal_analysis.h"
#include "support/sound_bytes.h"

namespace tonebank::playback {
namespace {

using soundbank::Bytes;

constexpr Clocks kStep = kStepClocks;
constexpr Clocks kWord = 4 * kStepClocks;  // one rest period: 8192 input clocks
constexpr SynthOptions kBare = {false, 1.0f};

using testing::soundPlaying;
using testing::wordPlaying;

std::vector<std::uint32_t> loadedDivisors(const std::vector<SpeakerEvent>& events) {
    std::vector<std::uint32_t> divisors;
    for (const SpeakerEvent& e : events) {
        if (e.kind == EventKind::divisorLoaded) divisors.push_back(e.divisor);
    }
    return divisors;
}

TEST(DivisorOf, ComplementsBothMemoryBytesFirstOneLow) {
    struct Case {
        Word word;
        std::uint16_t divisor;
    };
    const Case cases[] = {
        {{0, 0}, 65535},    // file word 0000: the lowest tone, not silence
        {{255, 255}, 0},    // the end word: divisor 0, that is 65536
        {{32, 32}, 57311},  // past the end of the data: two spaces, about 20.8 Hz
        {{1, 254}, 510},    // file bytes 254, 1
        {{254, 1}, 65025},  // file bytes 1, 254
        {{0x12, 0x34}, 0xCBED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(divisorOf(c.word), c.divisor) << int(c.word[0]) << "," << int(c.word[1]);
    }
}

TEST(PlayWholeSound, ThreeWordSoundLoadsEachToneAsTheRestBeforeItBegins) {
    const auto events = wholeSoundEvents(soundPlaying({1000, 2000}));
    const std::vector<SpeakerEvent> expected = {
        {0, EventKind::speakerOn, 0},
        {0, EventKind::divisorLoaded, 1000},
        {kWord, EventKind::restBegins, kRestDivisor},
        {kWord, EventKind::divisorLoaded, 2000},
        {2 * kWord, EventKind::restBegins, kRestDivisor},
        {2 * kWord, EventKind::divisorLoaded, 65536},  // the end word is played too
        {3 * kWord, EventKind::restBegins, kRestDivisor},
        {4 * kWord, EventKind::speakerOff, 0},
    };
    EXPECT_EQ(events, expected);
}

TEST(PlayWholeSound, ReturnsWithTheLastRestOneStepFromItsEnd) {
    VirtualClock clock;
    Speaker speaker(clock, nullptr);
    playWholeSound(speaker, soundPlaying({1000, 2000}));
    EXPECT_EQ(clock.now(), 3 * kWord + 3 * kStep);
    EXPECT_TRUE(speaker.model().active());
    clock.sleepUntil(clock.now() + kStep);
    EXPECT_EQ(speaker.queuedCount(), 0);
    EXPECT_FALSE(speaker.model().active());  // the speaker has switched itself off
}

TEST(PlayWholeSound, StopsAfterTheEndWordOrWhenTheDataRunOut) {
    struct Case {
        const char* name;
        Bytes data;
        std::vector<std::uint32_t> divisors;
    };
    const std::vector<Case> cases = {
        {"end word alone", {255, 255}, {65536}},
        {"file word 0000", {0, 0, 255, 255}, {65535, 65536}},
        {"nothing after the end word", {255, 255, 5, 5}, {65536}},
        {"no end word", {10, 20, 30, 40}, {divisorOf({10, 20}), divisorOf({30, 40})}},
        {"odd length: the last byte with a space",
         {10, 20, 30},
         {divisorOf({10, 20}), divisorOf({30, 32})}},
        {"FF FF astride two words is no end word",
         {1, 255, 255, 7},
         {divisorOf({1, 255}), divisorOf({255, 7})}},
        {"empty sound", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loadedDivisors(wholeSoundEvents(c.data)), c.divisors) << c.name;
    }
    // An empty sound leaves the speaker alone.
    EXPECT_TRUE(wholeSoundEvents({}).empty());
}

// A clock on which keys arrive at given moments, as if typed while the sound plays.
class TypingClock : public VirtualClock {
  public:
    TypingClock(console::ScriptedHost& host, std::map<Clocks, console::KeyText> keys)
        : host_(host), keys_(std::move(keys)) {}

    void sleepUntil(Clocks time) override {
        while (!keys_.empty() && keys_.begin()->first <= time) {
            host_.push(keys_.begin()->second);
            keys_.erase(keys_.begin());
        }
        VirtualClock::sleepUntil(time);
    }

  private:
    console::ScriptedHost& host_;
    std::map<Clocks, console::KeyText> keys_;
};

TEST(PlayWholeSound, KeysTypedMeanwhileAreReadAndDroppedWithoutStoppingIt) {
    console::ScriptedHost host({"a"});
    console::Console console(host);
    TypingClock clock(host, {{kWord / 2, console::ordinaryKey(console::kEscape)},
                             {kWord + 10, console::extendedKey(console::scan::kDown)},
                             {3 * kWord + 1, " "},
                             {3 * kWord + 2, console::ordinaryKey(console::kEnter)}});
    EventTimeline timeline;
    Speaker speaker(clock, &timeline);
    // What the editor runs between words.
    playWholeSound(speaker, soundPlaying({100, 200, 300, 400}),
                   [&] { console.discardTypedKeys(); });
    EXPECT_EQ(host.pending(), 0u);
    EXPECT_EQ(loadedDivisors(timeline.events()),
              (std::vector<std::uint32_t>{100, 200, 300, 400, 65536}));
}

TEST(PlayWholeSound, RunsTheHookOnceEachWordHasBegunToSound) {
    VirtualClock clock;
    Speaker speaker(clock, nullptr);
    std::vector<Clocks> calls;
    playWholeSound(speaker, soundPlaying({100, 200}), [&] { calls.push_back(clock.now()); });
    // Two words and the end word, each cut off by the rest that begins one word period later.
    EXPECT_EQ(calls, (std::vector<Clocks>{kWord, 2 * kWord, 3 * kWord}));

    calls.clear();
    playWholeSound(speaker, {}, [&] { calls.push_back(clock.now()); });
    EXPECT_TRUE(calls.empty()) << "an empty sound plays no word";
}

TEST(PlayWholeSound, AStopRequestEndsTheSoundAfterTheWordThatSounds) {
    VirtualClock clock;
    EventTimeline timeline;
    Speaker speaker(clock, &timeline);
    int words = 0;
    playWholeSound(
        speaker, soundPlaying({100, 200, 300, 400}), [&] { ++words; }, [&] { return words == 2; });
    EXPECT_EQ(loadedDivisors(timeline.events()), (std::vector<std::uint32_t>{100, 200}));
    clock.sleepUntil(clock.now() + kWord);
    EXPECT_EQ(speaker.queuedCount(), 0);
    EXPECT_FALSE(speaker.model().active()) << "the speaker falls silent as after an end word";
}

TEST(PlayCurrentSample, SoundsTheWordForOneRestPeriod) {
    const std::vector<SpeakerEvent> expected = {
        {0, EventKind::speakerOn, 0},
        {0, EventKind::divisorLoaded, 57311},  // two spaces: the cursor past the data
        {kWord, EventKind::restBegins, kRestDivisor},
        {2 * kWord, EventKind::speakerOff, 0},
    };
    EXPECT_EQ(currentSampleEvents({32, 32}), expected);

    VirtualClock clock;
    Speaker speaker(clock, nullptr);
    playCurrentSample(speaker, {0, 0});
    EXPECT_EQ(clock.now(), kWord + 3 * kStep);  // endBackground: one step of the rest left
}

// The frame at which word `k` (from 0) begins in a rendering at `rateHz`.
double wordStart(int k, int rateHz) {
    return kLeadInFrames + static_cast<double>(k) * kWord * rateHz / kInputClockHz;
}

TEST(OfflineRender, EveryWordStartsOnItsTimerStepsOverTenSeconds) {
    // Tone words alternate with words above the Nyquist frequency, which play as the middle
    // level: every tone word then starts with a rise through half its height.
    constexpr int kWords = 1458;  // 10 s
    std::vector<std::uint16_t> divisors;
    for (int k = 0; k < kWords; ++k) divisors.push_back(k % 2 == 0 ? 3000 : 2);
    const Bytes sound = soundPlaying(divisors);
    for (int rate : {48000, 44100}) {
        const auto out = renderOffline(sound, rate, kBare);
        double worst = 0.0;
        for (int k = 0; k < kWords; k += 2) {
            const double expected = wordStart(k, rate);
            const auto from = static_cast<std::size_t>(std::max(0.0, expected - 3));
            const auto up = testing::risingCrossings(out, 0.5f, from, from + 8);
            ASSERT_EQ(up.size(), 1u) << "word " << k << " at " << rate << " Hz";
            worst = std::max(worst, std::fabs(up[0] - expected));
        }
        EXPECT_LT(worst, 1.0) << rate << " Hz";
        // The whole sound, end word included, lasts its words' rest periods.
        EXPECT_NEAR(static_cast<double>(out.size()),
                    wordStart(kWords + 2, rate) + rate * kTailMs / 1000, 1.0);
        EXPECT_EQ(out.front(), 0.0f) << "the lead-in begins at rest";
    }
}

TEST(OfflineRender, EachWordSoundsAtItsDivisorsPeriod) {
    const std::vector<std::uint16_t> divisors = {120, 377, 1000, 1193, 2500, 4000};
    for (int rate : {48000, 44100}) {
        const auto out = renderOffline(soundPlaying(divisors), rate, kBare);
        for (std::size_t k = 0; k < divisors.size(); ++k) {
            const double period = static_cast<double>(divisors[k]) * rate / kInputClockHz;
            // Every rise inside the word, clear of the steps at its two ends.
            const auto from = static_cast<std::size_t>(wordStart(static_cast<int>(k), rate)) + 3;
            const auto to = static_cast<std::size_t>(wordStart(static_cast<int>(k) + 1, rate)) - 3;
            const auto up = testing::risingCrossings(out, 0.0f, from, to);
            ASSERT_GE(up.size(), 2u) << "divisor " << divisors[k];
            for (std::size_t i = 1; i < up.size(); ++i) {
                EXPECT_NEAR(up[i] - up[i - 1], period, 0.1)
                    << "divisor " << divisors[k] << " at " << rate << " Hz";
            }
        }
    }
}

TEST(OfflineRender, EndWordAloneHoldsTheWaveHighForOneWordThenFallsSilent) {
    // Divisor 65536 stays in its high half for 32768 clocks, far longer than the word.
    const auto out = renderOffline({255, 255}, 48000, kBare);
    const auto word = static_cast<std::size_t>(wordStart(1, 48000));
    for (std::size_t n = kLeadInFrames + 20; n + 20 < word; ++n)
        ASSERT_NEAR(out[n], 1.0f, 0.01f) << n;
    for (std::size_t n = word + 20; n < out.size(); ++n) ASSERT_EQ(out[n], 0.0f) << n;

    const auto sample = renderOfflineWord({255, 255}, 48000, kBare);
    EXPECT_EQ(sample, out);  // the same one word, whichever way it is played
}

// One step of a 16-bit file.
constexpr float kLsb = 1.0f / 32768.0f;

TEST(OfflineRender, StartsAndEndsAtRestAtEveryRate) {
    const Bytes sounds[] = {
        soundPlaying({3000, 400, 150, 9000, 65535}),  // high and low tones
        soundPlaying({60000}),                        // a tone that ends on its high half
        {255, 255},                                   // the end word alone
    };
    for (int rate : {8000, 11025, 22050, 44100, 48000, 192000}) {
        std::vector<std::vector<float>> renderings = {renderOfflineWord(wordPlaying(300), rate)};
        for (const Bytes& sound : sounds) renderings.push_back(renderOffline(sound, rate));
        for (std::size_t k = 0; k < renderings.size(); ++k) {
            const auto& out = renderings[k];
            ASSERT_GT(out.size(), 2u * kLeadInFrames);
            EXPECT_EQ(out.front(), 0.0f) << "rendering " << k << " at " << rate << " Hz";
            EXPECT_LT(std::fabs(out.back()), 0.5f * kLsb)
                << "rendering " << k << " at " << rate << " Hz";
        }
    }
}

TEST(OfflineRender, ASoundIsAboutAsLoudAtEveryRate) {
    // Tones from 150 Hz to 3 kHz, as the sounds of a bank have them.
    std::vector<std::uint16_t> divisors;
    for (int k = 0; k < 60; ++k) divisors.push_back(static_cast<std::uint16_t>(400 + 130 * k));
    const Bytes sound = soundPlaying(divisors);
    auto rms = [&](int rate) {
        const auto out = renderOffline(sound, rate);
        double sum = 0.0;
        for (float v : out) sum += static_cast<double>(v) * v;
        return std::sqrt(sum / static_cast<double>(out.size()));
    };
    const double reference = rms(48000);
    for (int rate : {8000, 11025, 13999, 22050, 44100, 96000, 192000}) {
        EXPECT_NEAR(20.0 * std::log10(rms(rate) / reference), 0.0, 3.0) << rate << " Hz";
    }
}

}  // namespace
}  // namespace tonebank::playback
