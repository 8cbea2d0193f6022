// Measurements on rendered audio for tests and benchmarks: level crossings, the strongest
// frequency of a stretch, how far aliases lie below a tone's harmonics, and where the words of a
// reference rendering lie in a capture.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tonebank::testing {

// Positions (fractional frames, by linear interpolation) where `signal` rises through `level`
// between frames `from` and `to`.
std::vector<double> risingCrossings(std::span<const float> signal, float level, std::size_t from,
                                    std::size_t to);

// The frequency between `lowHz` and `highHz` (in steps of `stepHz`) at which a Hann-windowed
// `signal` has the most energy.
double dominantFrequency(std::span<const float> signal, int rateHz, double lowHz, double highHz,
                         double stepHz = 5.0);

// Energy of everything that is not a harmonic of `fundamentalHz` (nor DC) against the energy of
// the harmonics below the Nyquist frequency, in dB, over the first power-of-two stretch of
// `signal` (Blackman-Harris window).
double aliasToHarmonicDb(std::span<const float> signal, int rateHz, double fundamentalHz);

// Where each of `words` words of `reference` lies in `captured`, as an offset in fractional
// frames: word k spans reference frames firstWordFrame + k x wordFrames on, for wordFrames; its
// offset is the one of least squared difference from the one before (64 frames earlier to 1200
// later), refined between frames by a parabola.
std::vector<double> wordOffsets(std::span<const float> captured, std::span<const float> reference,
                                double firstWordFrame, double wordFrames, std::size_t words);

// The largest distance of an offset from the straight line fitted through them all: what is
// left once one shift and one rate between two clocks are taken out.
double largestDistanceFromFit(std::span<const double> offsets);

// Runs of 8 or more frames of exact silence between the first and the last frame louder than
// `level`.
int silentHoles(std::span<const float> signal, float level = 0.02f);

}  // namespace tonebank::testing
