// A sinusoid fitted to a short stretch of audio, down to one period or less of it: the period of
// a pure tone, and how much of the stretch a pure tone explains.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace tonebank::analysis {

struct SineFit {
    double periodFrames = 0.0;
    // The share of the stretch's variance about its mean that the sinusoid leaves: near 0 for
    // a pure tone, a fifth or more for a square wave.
    double residual = 1.0;
};

// The sinusoid a·cos(wn) + b·sin(wn) + c that fits `x` best, for periods from a tenth of the
// stretch up to about twice its length, or near `roughPeriodFrames` (within a third of it) when
// that is given. Nothing for a stretch too short or too still to tell.
std::optional<SineFit> fitSine(std::span<const float> x,
                               std::optional<double> roughPeriodFrames = std::nullopt);

// Where a recording of pure tones changes from one tone to another or to silence, in frames:
// from sinusoids fitted to windows of `windowFrames` stepped along it. A window across a change
// fits no sinusoid, so a change lies between the last window that fits the one tone and the
// first that fits the next. Changes between tones closer than a few percent are not told.
std::vector<double> toneChanges(std::span<const float> x, double windowFrames);

}  // namespace tonebank::analysis
