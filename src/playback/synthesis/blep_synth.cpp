#include "playback/synthesis/blep_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tonebank::playback {

namespace {

constexpr int kRows = BlepSynth::kPhases + 1;

// The stopband of the kernel starts at the Nyquist frequency: whatever lies above it is at least
// kStopbandDb down before it could fold back into the audible band.
constexpr double kStopbandDb = 80.0;
constexpr int kSubSteps = 32;  // integration points per phase step

double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

// Kaiser window design for a kernel of kTaps frames (the usual empirical formulas).
struct KernelDesign {
    double beta;
    double cutoff;  // cycles per frame, where the response is down 6 dB
};

KernelDesign kernelDesign() {
    const double a = kStopbandDb;
    const double beta =
        a > 50.0 ? 0.1102 * (a - 8.7) : 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
    const double transition = (a - 8.0) / (2.285 * BlepSynth::kTaps) / (2.0 * std::numbers::pi);
    return {beta, 0.5 - transition / 2.0};
}

double kernel(double x, const KernelDesign& design) {
    const double half = BlepSynth::kHalfWidth;
    if (x <= -half || x >= half) return 0.0;
    const double r = x / half;
    const double window = besselI0(design.beta * std::sqrt(1.0 - r * r)) / besselI0(design.beta);
    const double arg = 2.0 * design.cutoff * x;
    const double sinc =
        arg == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
    return 2.0 * design.cutoff * sinc * window;
}

// The step response sampled every 1/(kPhases * kSubSteps) frame from -kHalfWidth to +kHalfWidth,
// by the trapezoid rule, scaled to end at exactly 1.
struct StepCurve {
    static constexpr int kPerFrame = BlepSynth::kPhases * kSubSteps;
    std::vector<double> values;

    StepCurve() {
        const KernelDesign design = kernelDesign();
        const int points = BlepSynth::kTaps * kPerFrame + 1;
        values.resize(points);
        const double dx = 1.0 / kPerFrame;
        double previous = kernel(-BlepSynth::kHalfWidth, design);
        double sum = 0.0;
        values[0] = 0.0;
        for (int i = 1; i < points; ++i) {
            const double current = kernel(-BlepSynth::kHalfWidth + i * dx, design);
            sum += 0.5 * (previous + current) * dx;
            values[i] = sum;
            previous = current;
        }
        for (double& v : values) v /= sum;
    }

    double at(double x) const {
        if (x <= -BlepSynth::kHalfWidth) return 0.0;
        if (x >= BlepSynth::kHalfWidth) return 1.0;
        const double position = (x + BlepSynth::kHalfWidth) * kPerFrame;
        const auto i = static_cast<std::size_t>(position);
        const double f = position - static_cast<double>(i);
        if (i + 1 >= values.size()) return 1.0;
        return values[i] + f * (values[i + 1] - values[i]);
    }
};

const StepCurve& stepCurve() {
    static const StepCurve curve;
    return curve;
}

// Row p holds, for a step at fraction p / kPhases past a frame i, the correction to add to output
// frames i + 1 ... i + kTaps on top of the plain step, which lands in frame i + 1 + kHalfWidth.
// The rows are continuous in the fraction, so neighbouring rows can be interpolated.
struct ResidualTable {
    std::array<std::array<float, BlepSynth::kTaps>, kRows> rows{};

    ResidualTable() {
        const StepCurve& curve = stepCurve();
        for (int p = 0; p < kRows; ++p) {
            const double fraction = static_cast<double>(p) / BlepSynth::kPhases;
            for (int k = 0; k < BlepSynth::kTaps; ++k) {
                const double x = k + 1 - BlepSynth::kHalfWidth - fraction;
                const double plain = k >= BlepSynth::kHalfWidth ? 1.0 : 0.0;
                rows[p][k] = static_cast<float>(curve.at(x) - plain);
            }
        }
    }
};

const ResidualTable& residualTable() {
    static const ResidualTable table;
    return table;
}

}  // namespace

BlepSynth::BlepSynth() {
    // Built here, on the constructing thread, never first in an audio callback.
    residualTable();
}

double BlepSynth::stepResponse(double x) {
    return stepCurve().at(x);
}

void BlepSynth::addStep(double frame, float delta) {
    frame = std::max(frame, static_cast<double>(position_));
    const double whole = std::floor(frame);
    const auto i = static_cast<std::int64_t>(whole);
    const double scaled = (frame - whole) * kPhases;
    const int p = std::min(static_cast<int>(scaled), kPhases - 1);
    const auto blend = static_cast<float>(scaled - p);
    const auto& lower = residualTable().rows[p];
    const auto& upper = residualTable().rows[p + 1];
    for (int k = 0; k < kTaps; ++k) {
        const float weight = lower[k] + blend * (upper[k] - lower[k]);
        residual_[(i + 1 + k) & kRingMask] += delta * weight;
    }
    levelChange_[(i + 1 + kHalfWidth) & kRingMask] += delta;
}

void BlepSynth::render(float* out, int frames) {
    for (int n = 0; n < frames; ++n) {
        const std::int64_t slot = (position_ + n) & kRingMask;
        level_ += levelChange_[slot];
        out[n] = static_cast<float>(level_) + residual_[slot];
        levelChange_[slot] = 0.0f;
        residual_[slot] = 0.0f;
    }
    position_ += frames;
}

}  // namespace tonebank::playback
