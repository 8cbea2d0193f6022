// A sinusoid fitted to a short stretch of audio, down to one period or less of it: the period of
// a pure tone, and how much of the stretch a pure tone explains.
#pragma once

#include <optional>
#include <span>

namespace tonebank::analysis {

struct SineFit {
    double periodFrames = 0.0;
    // The share of the stretch's variance about its mean that the sinusoid leaves: near 0 for
    // a pure tone, a fifth or more for a square wave.
    double residual = 1.0;
};

// The sinusoid a·cos(wn) + b·sin(wn) + c that fits `x` best, for periods from a tenth of the
// stretch up to about twice its length. Nothing for a stretch too short or too still to tell.
std::optional<SineFit> fitSine(std::span<const float> x);

}  // namespace tonebank::analysis
