// How an export renders the speaker, as far as reading one back needs it. The figures mirror the
// renderer's (analysis does not include playback): a band-limited step of 16 frames either side,
// a 20 Hz DC blocker and a 7 kHz low-pass of Q 0.6, after a lead-in of 16 frames and before a
// 100 ms tail. A recording made otherwise is read too, only less finely.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonebank::analysis::exported {

inline constexpr int kStepHalfWidth = 16;
inline constexpr double kHighPassHz = 20.0;
inline constexpr double kLowPassHz = 7000.0;
inline constexpr double kLowPassQ = 0.6;
// The low-pass's corner stays below this share of the rate.
inline constexpr double kLowPassMaxShare = 0.45;
inline constexpr int kLeadInFrames = 16;
inline constexpr int kTailMs = 100;

// The low-pass at `rateHz`: y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
struct LowPass {
    double corner, b0, b1, b2, a1, a2;
    // Its delay at low frequencies, in frames: where the middle of a step's slope lands after
    // the step (b is symmetric, 1 2 1, with a delay of one frame).
    double delay() const { return 1.0 - (a1 + 2.0 * a2) / (1.0 + a1 + a2); }
};

inline LowPass lowPass(double rateHz) {
    const double corner = std::min(kLowPassHz, kLowPassMaxShare * rateHz);
    const double w = 2.0 * std::numbers::pi * corner / rateHz;
    const double alpha = std::sin(w) / (2.0 * kLowPassQ);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - c) / 2.0 / a0;
    return {corner, b0, (1.0 - c) / a0, b0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

}  // namespace tonebank::analysis::exported
