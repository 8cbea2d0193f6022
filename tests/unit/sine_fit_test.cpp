// The sinusoid fit: a pure tone's period from a stretch of one period or less, any phase and
// offset; a square wave is told from a tone by what the fit leaves; and where a recording of
// pure tones changes tone, to a few frames.
#include "analysis/sine_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tonebank::analysis {
namespace {

std::vector<float> wave(std::size_t frames, auto at) {
    std::vector<float> x(frames);
    for (std::size_t n = 0; n < frames; ++n) x[n] = static_cast<float>(at(static_cast<double>(n)));
    return x;
}

TEST(SineFit, APureToneGivesItsPeriodFromOnePeriodOrLess) {
    struct Case {
        double periodFrames, phase, offset;
    };
    // 287 frames: most of a word at 44.1 kHz, as the reader hands it over.
    for (const Case c : {Case{30.0, 0.0, 0.0}, Case{147.3, 1.0, 0.2}, Case{286.0, 2.5, -0.1},
                         Case{359.0, 4.0, 0.0}}) {
        SCOPED_TRACE(c.periodFrames);
        const auto x = wave(287, [&](double n) {
            return c.offset + 0.5 * std::sin(2.0 * std::numbers::pi * n / c.periodFrames + c.phase);
        });
        const auto fit = fitSine(x);
        ASSERT_TRUE(fit);
        EXPECT_NEAR(fit->periodFrames, c.periodFrames, 1e-4 * c.periodFrames);
        EXPECT_LT(fit->residual, 1e-6);
    }
}

TEST(SineFit, WhatIsNoPureToneLeavesMuchOfItself) {
    const auto square = wave(287, [](double n) { return std::fmod(n, 150.0) < 75.0 ? 0.5 : -0.5; });
    const auto fit = fitSine(square);
    ASSERT_TRUE(fit);
    EXPECT_GT(fit->residual, 0.1);
    EXPECT_FALSE(fitSine(std::vector<float>(287, 0.25f)));
    EXPECT_FALSE(fitSine(std::vector<float>(20, 0.0f)));
}

TEST(SineFit, ChangesOfTonePhaseUnbrokenAndToSilenceAreFoundToAFewFrames) {
    // Holds of 300 frames, silence third and sixth, the phase running on through each change.
    const std::vector<double> hz = {200.0, 250.0, 0.0, 180.0, 150.0, 0.0, 290.0, 220.0, 160.0};
    constexpr double kRateHz = 44100.0;
    constexpr std::size_t kHold = 300;
    std::vector<float> x;
    double phase = 0.0;
    for (int again = 0; again < 3; ++again) {
        for (double f : hz) {
            for (std::size_t n = 0; n < kHold; ++n) {
                phase += 2.0 * std::numbers::pi * f / kRateHz;
                x.push_back(f > 0.0 ? static_cast<float>(0.5 * std::sin(phase)) : 0.0f);
            }
        }
    }
    const auto changes = toneChanges(x, 180.0);
    // Every boundary but the last hold's end, each once.
    EXPECT_EQ(changes.size(), 3 * hz.size() - 1);
    // Beside silence, to a frame or two; between tones, whose phase runs on, within a
    // fifteenth of a word.
    for (double c : changes) {
        const auto hold = static_cast<std::size_t>(std::lround(c / kHold));
        const bool besideSilence = hz[hold % hz.size()] == 0.0 || hz[(hold - 1) % hz.size()] == 0.0;
        EXPECT_NEAR(c, static_cast<double>(hold * kHold), besideSilence ? 2.0 : 20.0) << c;
    }
}

}  // namespace
}  // namespace tonebank::analysis
