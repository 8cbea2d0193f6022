/*
 * Measures sampled signals for tests: where they cross a level, their strongest frequency, how
 * much power lies off the harmonics, how far parts of a capture are shifted, and where they fall
 * silent. The functions keep no state and work on spans the caller owns. wordOffsets gives one
 * shift per word, and largestDistanceFromFit can then tell a steady drift, which a straight line
 * fits, from jumps. Only aliasToHarmonicDb uses the FFT; dominantFrequency sums directly at each
 * frequency it tries.
 */
#include "signal_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tonebank::testing {

namespace {

using Complex = std::complex<double>;

// An in-place radix-2 transform, unscaled; the size must be a power of two.
void fft(std::vector<Complex>& a) {
    const std::size_t n = a.size();
    // Puts the elements in bit-reversed order, with j as the reversal of i: for n = 8, index 1
    // swaps with 4 and 3 with 6. The i < j test keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Joins neighbouring transforms of len / 2 into one of len, so each pass relies on the one
    // before it.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const Complex root(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            Complex w(1.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const Complex u = a[i + k];
                const Complex v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= root;
            }
        }
    }
}

}  // namespace

std::vector<double> risingCrossings(std::span<const float> signal, float level, std::size_t from,
                                    std::size_t to) {
    std::vector<double> crossings;
    to = std::min(to, signal.size());
    for (std::size_t n = from + 1; n < to; ++n) {
        const float a = signal[n - 1] - level;
        const float b = signal[n] - level;
        // A sample exactly on the level counts as the end of a rise and not as the start of
        // another, so a crossing is found once. The fraction is linear: a = -1 and b = 3 between
        // samples 10 and 11 give 10.25.
        if (a < 0.0f && b >= 0.0f) {
            crossings.push_back(static_cast<double>(n - 1) + static_cast<double>(a / (a - b)));
        }
    }
    return crossings;
}

double dominantFrequency(std::span<const float> signal, int rateHz, double lowHz, double highHz,
                         double stepHz) {
    const std::size_t n = signal.size();
    std::vector<double> windowed(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The Hann window fades both ends to zero, which keeps the cut edges from spreading power
        // over other frequencies. It divides by n - 1, so one sample is too few.
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                 static_cast<double>(n - 1));
        windowed[i] = hann * signal[i];
    }
    double best = lowHz;
    // Below any real power, so the first frequency is always taken; a silent signal therefore
    // gives lowHz.
    double bestPower = -1.0;
    for (double f = lowHz; f <= highHz; f += stepHz) {
        // Summing at a chosen frequency lets the search go in steps of stepHz instead of the
        // rateHz / n spacing of FFT bins.
        const double w = 2.0 * std::numbers::pi * f / rateHz;
        double re = 0.0;
        double im = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            re += windowed[i] * std::cos(w * static_cast<double>(i));
            im -= windowed[i] * std::sin(w * static_cast<double>(i));
        }
        const double power = re * re + im * im;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

double aliasToHarmonicDb(std::span<const float> signal, int rateHz, double fundamentalHz) {
    // The largest power of two that fits, as fft needs; samples after it are left out, so 1000
    // samples are measured by their first 512.
    std::size_t n = 1;
    while (n * 2 <= signal.size()) n *= 2;
    std::vector<Complex> spectrum(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A four-term Blackman-Harris window: its side lobes are so low that leakage from strong
        // harmonics hardly counts as alias.
        const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double window =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        spectrum[i] = window * signal[i];
    }
    fft(spectrum);

    // The window's main lobe is 4 bins wide on each side.
    constexpr double kLobeBins = 5.0;
    const double binHz = static_cast<double>(rateHz) / static_cast<double>(n);
    double harmonic = 0.0;
    double alias = 0.0;
    // The upper half of a real signal's spectrum mirrors the lower, so half is enough for a ratio.
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const double f = static_cast<double>(k) * binHz;
        const double power = std::norm(spectrum[k]);
        if (f < kLobeBins * binHz) continue;  // DC
        // With a fundamental of 440 Hz, 1300 Hz is nearest to the third harmonic, 1320, and counts
        // as harmonic if 20 Hz is within five bins. Below half the fundamental this gives 0, which
        // is no harmonic, so the power goes to alias.
        const double nearest = std::round(f / fundamentalHz) * fundamentalHz;
        if (nearest > 0.0 && std::fabs(f - nearest) <= kLobeBins * binHz) {
            harmonic += power;
        } else {
            alias += power;
        }
    }
    return 10.0 * std::log10(alias / harmonic);
}

std::vector<double> wordOffsets(std::span<const float> captured, std::span<const float> reference,
                                double firstWordFrame, double wordFrames, std::size_t words) {
    auto firstLoud = [](std::span<const float> v) {
        for (std::size_t n = 0; n < v.size(); ++n) {
            if (std::fabs(v[n]) > 0.02f) return static_cast<long>(n);
        }
        return 0L;
    };
    const auto length = static_cast<long>(wordFrames);
    // The first guess lines up the first loud samples of both signals; a signal with none counts
    // as starting at 0.
    long previous = firstLoud(captured) - firstLoud(reference);
    std::vector<double> offsets;
    for (std::size_t k = 0; k < words; ++k) {
        const auto begin = static_cast<long>(firstWordFrame + static_cast<double>(k) * wordFrames);
        // The sum of squared differences between the word in the reference and the capture read
        // `d` frames later. Frames past either signal count as silence.
        auto distance = [&](long d) {
            double sum = 0.0;
            for (long n = 0; n < length; ++n) {
                const long at = begin + d + n;
                const long ref = begin + n;
                const float c = at >= 0 && at < static_cast<long>(captured.size())
                                    ? captured[static_cast<std::size_t>(at)]
                                    : 0.0f;
                const float r = ref < static_cast<long>(reference.size())
                                    ? reference[static_cast<std::size_t>(ref)]
                                    : 0.0f;
                sum += static_cast<double>(c - r) * static_cast<double>(c - r);
            }
            return sum;
        };
        long best = previous;
        double bestDistance = distance(previous);
        // The search is centred on the previous word's offset and reaches 64 frames back and 1200
        // ahead, so a larger shift between two words is not found. A tie with the starting offset
        // keeps it.
        for (long d = previous - 64; d <= previous + 1200; ++d) {
            const double e = distance(d);
            if (e < bestDistance) {
                bestDistance = e;
                best = d;
            }
        }
        // A parabola through the three distances around the best gives a fraction of a frame: 4, 1
        // and 2 give a curve of 4 and a shift of 0.5 * 2 / 4 = 0.25. A flat curve adds nothing.
        const double left = distance(best - 1);
        const double right = distance(best + 1);
        const double curve = left - 2 * bestDistance + right;
        offsets.push_back(static_cast<double>(best) +
                          (curve > 0 ? 0.5 * (left - right) / curve : 0));
        previous = best;
    }
    return offsets;
}

double largestDistanceFromFit(std::span<const double> offsets) {
    const auto n = static_cast<double>(offsets.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        const auto x = static_cast<double>(k);
        sx += x;
        sy += offsets[k];
        sxx += x * x;
        sxy += x * offsets[k];
    }
    // The least-squares slope. Its divisor is zero for a single offset, which then gets a level
    // line and a distance of 0.
    const double slope = n * sxx == sx * sx ? 0.0 : (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double shift = (sy - slope * sx) / n;
    double largest = 0.0;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        largest = std::max(largest, std::fabs(offsets[k] - shift - slope * static_cast<double>(k)));
    }
    return largest;
}

int silentHoles(std::span<const float> signal, float level) {
    // Quiet at either end is trimmed by `level`, so lead-in and tail are not counted as holes.
    std::size_t first = 0;
    while (first < signal.size() && std::fabs(signal[first]) <= level) ++first;
    std::size_t last = signal.size();
    while (last > first && std::fabs(signal[last - 1]) <= level) --last;
    int holes = 0;
    std::size_t run = 0;
    for (std::size_t n = first; n < last; ++n) {
        run = signal[n] == 0.0f ? run + 1 : 0;
        // Counted when the run reaches 8 exact zeros, so a run of 20 is one hole and a run of 7 is
        // none.
        if (run == 8) ++holes;
    }
    return holes;
}

}  // namespace tonebank::testing
