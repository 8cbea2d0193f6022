// Words from a recording: the audio cut into word periods from its start, each one silent or a
// tone at its fundamental, found with YIN's difference function and parabolic refinement.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "soundbank/word_timing.h"

namespace tonebank::analysis {

struct PitchOptions {
    // A word whose level (RMS) lies this far below the recording's peak is silent.
    double silenceDb = -70.0;
    // YIN's threshold: the first lag whose normalised difference falls below it is the period.
    double threshold = 0.15;
    // A word whose deepest normalised difference stays above this has no clear pitch: silent.
    double maxAperiodicity = 0.35;
};

// The period of `frames` in frames (fractional), or nothing when they hold no clear pitch. Periods
// from 2 frames up to 7/8 of the stretch are found.
std::optional<double> periodFrames(std::span<const float> frames, const PitchOptions& options = {});

// Every `factor`-th frame of `x` after a Hann-windowed sinc low-pass at 0.9 of the new Nyquist
// frequency, `halfTaps` times the factor taps on either side.
std::vector<float> decimated(std::span<const float> x, int factor, int halfTaps = 32);

// One divisor for each word period of the mono `recording` (from its first frame; a last,
// partial period counts when it is at least half a word): 0 for a silent word or one without a
// clear pitch, otherwise round(1193180 / f) of its fundamental f. A recording above 64 kHz is
// tracked at a whole fraction of its rate, near 44.1 kHz.
std::vector<std::uint16_t> trackWords(std::span<const float> recording, int recordingRateHz,
                                      const PitchOptions& options = {});

}  // namespace tonebank::analysis
