// A step's shape measured from a recording's own steps: steps through a filter that rings, and
// under noise, are timed by it alike, a small share of a frame apart from where they lie.
#include "analysis/step_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace tonebank::analysis {
namespace {

constexpr double kRateHz = 44100.0;

struct Take {
    std::vector<float> level;
    std::vector<Step> steps;  // where each step truly lies
};

// A square wave whose steps lie at uneven, fractional times 30 to 90 frames apart, each frame
// the wave's mean over it; through a low-pass at `cornerHz` of quality `q` and with white noise
// `noise` times the step's height.
Take squareWave(double cornerHz, double q, double noise) {
    Take take;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> gap(30.0, 90.0);
    double t = 20.0;
    int sign = 1;
    while (t < 9000.0) {
        take.steps.push_back({t, sign});
        t += gap(random);
        sign = -sign;
    }
    const std::size_t frames = 9100;
    std::vector<double> x(frames, 0.0);
    for (std::size_t n = 0; n < frames; ++n) {
        double level = 0.0;
        for (const Step& s : take.steps) {
            // The share of frame n (from n - 0.5 to n + 0.5) past the step.
            level += s.sign * std::clamp(static_cast<double>(n) + 0.5 - s.time, 0.0, 1.0);
        }
        x[n] = level;
    }
    {
        const double w = 2.0 * std::numbers::pi * cornerHz / kRateHz;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        const double b0 = (1.0 - std::cos(w)) / 2.0 / a0, b1 = 2.0 * b0, b2 = b0;
        const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    std::normal_distribution<double> gauss(0.0, noise);
    for (double v : x) take.level.push_back(static_cast<float>(v + gauss(random)));
    return take;
}

TEST(StepShape, TimesEveryStepAlikeThroughARingingFilterAndNoise) {
    struct Case {
        const char* name;
        double cornerHz, q, noise;
        bool rings;
        double spread;  // the steps' times' standard deviation about their mean, in frames
    };
    const Case cases[] = {
        {"an export's 7 kHz low-pass", 7000.0, 0.6, 0.0, false, 0.01},
        {"a 4 kHz low-pass that rings", 4000.0, 1.3, 0.0, true, 0.01},
        {"that low-pass and noise", 4000.0, 1.3, 0.05, true, 0.15},
        {"the export's low-pass and noise", 7000.0, 0.6, 0.05, false, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Take take = squareWave(c.cornerHz, c.q, c.noise);
        // Where a step's slope might put it: up to most of a frame off.
        std::vector<Step> rough = take.steps;
        for (std::size_t i = 0; i < rough.size(); ++i) {
            rough[i].time += 0.8 * std::sin(static_cast<double>(i));
        }
        const auto shape = StepShape::measure(take.level, rough, kRateHz);
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->overshoot() > 0.04, c.rings) << shape->overshoot();
        EXPECT_LT(shape->riseFrames(), 6.0);
        // The filter delays every step alike: only the spread around that delay matters.
        std::vector<double> late;
        for (std::size_t i = 0; i < rough.size(); ++i) {
            const double t = rough[i].time;
            const double fitted = shape
                                      ->fit(take.level, t + 0.7, rough[i].sign, t - shape->reach(),
                                            t + shape->reach())
                                      .time;
            late.push_back(fitted - take.steps[i].time);
        }
        double mean = 0.0, spread = 0.0;
        for (double l : late) mean += l / static_cast<double>(late.size());
        for (double l : late) spread += (l - mean) * (l - mean) / static_cast<double>(late.size());
        EXPECT_LT(std::sqrt(spread), c.spread);
        EXPECT_LT(std::abs(mean), 3.0);
    }
}

TEST(StepShape, ASinesSwingRisesSlowly) {
    // A 600 Hz sine's crossings taken for its steps.
    std::vector<float> level;
    std::vector<Step> crossings;
    const double period = kRateHz / 600.0;
    for (std::size_t n = 0; n < 9000; ++n) {
        level.push_back(
            static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(n) / period)));
    }
    for (double t = period; t < 8900.0; t += period / 2.0) {
        crossings.push_back({t, crossings.size() % 2 == 0 ? 1 : -1});
    }
    const auto shape = StepShape::measure(level, crossings, kRateHz);
    ASSERT_TRUE(shape);
    EXPECT_GT(shape->riseFrames(), 12.0);
}

TEST(StepShape, AStepThroughAKnownLowPassIsTheOneMeasuredThroughIt) {
    const Take take = squareWave(7000.0, 0.6, 0.0);
    const auto measured = StepShape::measure(take.level, take.steps, kRateHz);
    ASSERT_TRUE(measured);
    const StepShape known = StepShape::lowPass(7000.0, 0.6, kRateHz);
    EXPECT_DOUBLE_EQ(known.height(), 1.0);
    for (double offset = -known.reach(); offset <= known.reach(); offset += 0.25) {
        EXPECT_NEAR(known.at(offset), measured->at(offset), 0.05) << offset;
    }
}

TEST(StepShape, TooFewClearStepsMeasureNothing) {
    const Take take = squareWave(7000.0, 0.6, 0.0);
    // Steps crowded four frames apart, and a handful of clear ones.
    std::vector<Step> crowded;
    for (int k = 0; k < 200; ++k) crowded.push_back({20.0 + 4.0 * k, k % 2 == 0 ? 1 : -1});
    EXPECT_FALSE(StepShape::measure(take.level, crowded, kRateHz));
    EXPECT_FALSE(StepShape::measure(take.level, std::span(take.steps).first(5), kRateHz));
}

}  // namespace
}  // namespace tonebank::analysis
