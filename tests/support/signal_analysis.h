// Measurements on rendered audio for tests and benchmarks: level crossings, the strongest
// frequency of a stretch, and how far aliases lie below a tone's harmonics.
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

}  // namespace tonebank::testing
