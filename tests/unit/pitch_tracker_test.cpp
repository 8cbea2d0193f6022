// The pitch tracker: the words of a sound rendered as the game plays it come back in their places,
// and recordings of plain tones with silences between them give their notes.
#include "analysis/pitch_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "playback/game_driver.h"
#include "playback/synthesis/offline_renderer.h"
#include "soundbank/loader.h"
#include "soundbank/tone_names.h"
#include "support/bank_fixture.h"

namespace tonebank::analysis {
namespace {

using soundbank::Bytes;

// The highest divisor whose tone fits well over one cycle in a word, where a tracker can be
// held to 1 %.
constexpr std::uint16_t kTrackedDivisorLimit = 4000;

std::vector<std::uint16_t> fileWords(const Bytes& sampleData) {
    std::vector<std::uint16_t> words;
    for (long k = 1; k <= soundbank::wholeSamples(sampleData); ++k) {
        const auto word = soundbank::sampleWord(sampleData, k);
        const auto value = static_cast<std::uint16_t>(soundbank::fileForm(word[0]) |
                                                      (soundbank::fileForm(word[1]) << 8));
        if (value == 0xFFFF) break;
        words.push_back(value);
    }
    return words;
}

// Checks `tracked` against the words a sound holds: each in its place, a silent word silent, a
// tone up to the limit within 1 % of its divisor. Silent words past the sound's end are the tail.
void expectWordsBack(const std::vector<std::uint16_t>& words,
                     const std::vector<std::uint16_t>& tracked, const std::string& what) {
    ASSERT_GE(tracked.size(), words.size()) << what;
    for (std::size_t k = 0; k < tracked.size(); ++k) {
        SCOPED_TRACE(what + " word " + std::to_string(k));
        if (k >= words.size()) {
            EXPECT_EQ(tracked[k], 0) << "the tail after the last word is silent";
        } else if (words[k] == 0) {
            EXPECT_EQ(tracked[k], 0);
        } else if (words[k] <= kTrackedDivisorLimit) {
            EXPECT_NEAR(tracked[k], words[k], words[k] * 0.01);
        }
    }
}

std::vector<soundbank::SoundBank> realBanks() {
    std::vector<soundbank::SoundBank> banks;
    console::TextScreen listing;
    banks.push_back(soundbank::loadSoundBank(
        testing::readFile(std::filesystem::path(TONEBANK_SOURCE_DIR) / "demo/SOUNDS.CK1"),
        listing));
    if (auto game = testing::gameBankPath()) {
        banks.push_back(soundbank::loadSoundBank(testing::readFile(*game), listing));
    }
    return banks;
}

TEST(PitchTracker, SoundsRenderedAsTheGamePlaysThemComeBackWordForWord) {
    for (int rateHz : {48000, 44100}) {
        for (const auto& bank : realBanks()) {
            for (int k = 1; k <= soundbank::kSoundCount; ++k) {
                const Bytes& data = bank.sound(k).sampleData;
                const auto audio = playback::renderEvents(playback::gameDriverEvents(data), rateHz);
                expectWordsBack(fileWords(data), trackWords(audio, rateHz),
                                std::to_string(rateHz) + " Hz, sound " + std::to_string(k));
            }
        }
    }
}

TEST(PitchTracker, EveryDivisorFromTheHighestTonesToTheLimitComesBack) {
    for (int rateHz : {44100, 96000, 192000}) {
        // From the game's highest tone, or the highest a recording at this rate holds below its
        // Nyquist frequency.
        std::vector<std::uint16_t> words;
        for (double d = std::max(60.0, std::ceil(soundbank::kTimerHz / (0.45 * rateHz)));
             d <= kTrackedDivisorLimit; d *= 1.07) {
            words.push_back(static_cast<std::uint16_t>(d));
            words.push_back(0);
        }
        Bytes data;
        for (std::uint16_t w : words) {
            data.push_back(soundbank::fileForm(static_cast<std::uint8_t>(w & 0xFF)));
            data.push_back(soundbank::fileForm(static_cast<std::uint8_t>(w >> 8)));
        }
        data.insert(data.end(), {255, 255});
        expectWordsBack(
            words,
            trackWords(playback::renderEvents(playback::gameDriverEvents(data), rateHz), rateHz),
            std::to_string(rateHz) + " Hz");
    }
}

// A recording: each note held for `seconds`, 0 Hz for silence, as a sine or a square wave.
std::vector<float> recording(const std::vector<std::pair<double, double>>& notes, int rateHz,
                             bool square) {
    std::vector<float> out;
    double phase = 0.0;
    for (auto [hz, seconds] : notes) {
        const auto frames = static_cast<std::size_t>(std::lround(seconds * rateHz));
        for (std::size_t i = 0; i < frames; ++i) {
            phase += hz / rateHz;
            const double s = std::sin(2.0 * std::numbers::pi * phase);
            out.push_back(hz == 0.0 ? 0.0f
                                    : static_cast<float>(0.5 * (square ? (s >= 0 ? 1 : -1) : s)));
        }
    }
    return out;
}

TEST(PitchTracker, PlainTonesWithSilencesGiveTheirNotes) {
    const double a4 = 440.0, c5 = *soundbank::noteHz("C5"), e4 = *soundbank::noteHz("E4");
    const std::vector<std::pair<double, double>> notes = {{a4, 0.2}, {0, 0.1}, {c5, 0.15},
                                                          {e4, 0.3}, {0, 0.2}, {3000, 0.1}};
    for (bool square : {false, true}) {
        const int rateHz = 44100;
        const auto words = trackWords(recording(notes, rateHz, square), rateHz);
        SCOPED_TRACE(square ? "square" : "sine");
        double at = 0.0;
        for (auto [hz, seconds] : notes) {
            // The words wholly inside the note.
            const auto first = static_cast<std::size_t>(std::ceil(at / soundbank::kWordSeconds));
            at += seconds;
            const auto last = static_cast<std::size_t>(std::floor(at / soundbank::kWordSeconds));
            ASSERT_LE(last, words.size());
            for (std::size_t k = first; k < last; ++k) {
                SCOPED_TRACE(k);
                if (hz == 0.0) {
                    EXPECT_EQ(words[k], 0);
                } else {
                    const double divisor = soundbank::kTimerHz / hz;
                    EXPECT_NEAR(words[k], divisor, divisor * 0.01);
                }
            }
        }
    }
}

TEST(PitchTracker, NoiseAndSilenceHaveNoPitch) {
    std::vector<float> noise;
    std::uint32_t state = 12345;
    for (int i = 0; i < 4800; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.push_back(static_cast<float>(state >> 8) / static_cast<float>(1u << 24) - 0.5f);
    }
    EXPECT_FALSE(periodFrames(noise));
    EXPECT_FALSE(periodFrames(std::vector<float>(4800, 0.0f)));
    for (std::uint16_t w : trackWords(std::vector<float>(48000, 0.0f), 48000)) EXPECT_EQ(w, 0);
    // A float recording with NaN and infinity in it: those words are silent, the others tones.
    std::vector<float> broken = recording({{1000.0, 0.1}}, 48000, true);
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    broken[2000] = std::numeric_limits<float>::infinity();
    const auto words = trackWords(broken, 48000);
    ASSERT_GE(words.size(), 7u);
    EXPECT_EQ(words[0], 0);
    EXPECT_NEAR(words[3], 1193, 12);
}

}  // namespace
}  // namespace tonebank::analysis
