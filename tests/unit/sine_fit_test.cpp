// The sinusoid fit: a pure tone's period from a stretch of one period or less, any phase and
// offset; a square wave or a decay is told from a tone by what the fit leaves.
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

}  // namespace
}  // namespace tonebank::analysis
