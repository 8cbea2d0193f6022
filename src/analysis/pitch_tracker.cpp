#include "analysis/pitch_tracker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "soundbank/tone_names.h"

namespace tonebank::analysis {
namespace {

// Below this many frames a period is found again on the stretch upsampled, where its dips are no
// longer blurred by the sampling.
constexpr double kShortPeriodFrames = 12.0;
// A period at least this long is sharpened on the stretch itself after the upsampled look.
constexpr double kRefineOnStretchFrames = 6.0;
// The upsampled period is made at least this long.
constexpr double kUpsampledPeriodFrames = 24.0;
// Half the width, in source frames, of the windowed sinc that upsamples.
constexpr int kSincHalfWidth = 16;
// The shortest share of the stretch that a lag's differences are taken over.
constexpr std::size_t kMinPairsShare = 8;
// The start of a word can still carry the smear of the previous word's last edges, and its end
// the next word's first ones: analysed is what lies between.
constexpr std::size_t kLeadShare = 10;
constexpr std::size_t kTrailShare = 40;

// The mean squared difference between the stretch and itself `lag` frames later. The squares
// are taken a block at a time, which the compiler does several at once, and summed in order.
double difference(std::span<const float> x, std::size_t lag) {
    constexpr std::size_t kBlock = 32;
    const std::size_t pairs = x.size() - lag;
    const float* a = x.data();
    const float* b = a + lag;
    double sum = 0.0;
    std::size_t j = 0;
    std::array<double, kBlock> squares{};
    for (; j + kBlock <= pairs; j += kBlock) {
        for (std::size_t k = 0; k < kBlock; ++k) {
            const double delta = static_cast<double>(a[j + k]) - b[j + k];
            squares[k] = delta * delta;
        }
        for (double square : squares) sum += square;
    }
    for (; j < pairs; ++j) {
        const double delta = static_cast<double>(a[j]) - b[j];
        sum += delta * delta;
    }
    return sum / static_cast<double>(pairs);
}

// Where the parabola through (-1, a), (0, b), (1, c) has its lowest point, within half a frame.
double vertex(double a, double b, double c) {
    const double curvature = a - 2.0 * b + c;
    if (curvature <= 0.0) return 0.0;
    return std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
}

std::size_t longestLag(std::size_t frames) {
    return frames - std::max<std::size_t>(frames / kMinPairsShare, 2);
}

// YIN on lags 1 to `maxLag`: the first dip of the normalised difference below the threshold, or
// else the deepest one when it is deep enough, refined by a parabola.
std::optional<double> yin(std::span<const float> x, std::size_t maxLag,
                          const PitchOptions& options) {
    if (maxLag < 3) return std::nullopt;
    // The differences are taken lag by lag and stop at the first dip below the threshold, once
    // it has turned: a high tone costs a few lags, not a word's worth.
    std::vector<double> d(maxLag + 2, 0.0);
    std::vector<double> normalised(maxLag + 1, 1.0);
    d[1] = difference(x, 1);
    double running = d[1];
    std::size_t best = 0;
    std::size_t computed = maxLag + 1;
    for (std::size_t lag = 2; lag <= maxLag; ++lag) {
        d[lag] = difference(x, lag);
        running += d[lag];
        normalised[lag] = running > 0.0 ? d[lag] * static_cast<double>(lag) / running : 1.0;
        if (best == 0 && normalised[lag] < options.threshold) best = lag;
        if (best != 0) {
            if (normalised[lag] < normalised[best]) best = lag;
            if (lag > best) {
                computed = lag;
                break;
            }
        }
    }
    if (best == 0) {
        d[maxLag + 1] = difference(x, maxLag + 1);
        best = static_cast<std::size_t>(std::min_element(normalised.begin() + 2, normalised.end()) -
                                        normalised.begin());
        if (normalised[best] > options.maxAperiodicity) return std::nullopt;
    } else if (best + 1 > computed || computed == maxLag + 1) {
        d[best + 1] = difference(x, best + 1);
    }
    // A dip at the longest lag may only be where the differences stop, and one whose pairs span
    // less than 0.4 of it can lie anywhere on the flat top of a square wave: the stretch is too
    // short to tell such a period.
    if (best + 1 >= maxLag || 5 * (x.size() - best) < 2 * best) return std::nullopt;
    return static_cast<double>(best) + vertex(d[best - 1], d[best], d[best + 1]);
}

// Sharpens `period` on the dips at its multiples 2, 4, 8, ... that the stretch can hold with a
// whole period of pairs to compare (fewer could all fall on the flat tops of a square wave): an
// error at the m-th multiple is an m-th of it in the period.
double refineByMultiples(std::span<const float> x, double period) {
    const double size = static_cast<double>(x.size());
    for (double m = 2.0;; m *= 2.0) {
        const auto centre = static_cast<std::size_t>(std::lround(m * period));
        if (centre < 3 || static_cast<double>(centre + 3) + period > size) break;
        // The differences at lags centre - 3 to centre + 3, each taken once.
        std::array<double, 7> values{};
        for (std::size_t k = 1; k <= 5; ++k) values[k] = difference(x, centre - 3 + k);
        std::size_t best = 1;
        for (std::size_t k = 2; k <= 5; ++k) {
            if (values[k] < values[best]) best = k;
        }
        if (best == 1) values[0] = difference(x, centre - 3);
        if (best == 5) values[6] = difference(x, centre + 3);
        const double lag = static_cast<double>(centre - 3 + best) +
                           vertex(values[best - 1], values[best], values[best + 1]);
        period = lag / m;
    }
    return period;
}

// The stretch at `factor` times its rate, by a Hann-windowed sinc, over the frames whose
// neighbourhood it holds whole. The taps depend only on the output frame's place between two
// input frames, so there are `factor` sets of them, made once.
std::vector<float> upsampled(std::span<const float> x, int factor) {
    std::vector<float> out;
    const auto size = static_cast<long>(x.size());
    if (size <= 2 * kSincHalfWidth) return out;
    std::vector<double> taps(static_cast<std::size_t>(factor * 2 * kSincHalfWidth));
    for (int phase = 0; phase < factor; ++phase) {
        const double fraction = static_cast<double>(phase) / factor;
        for (int j = 0; j < 2 * kSincHalfWidth; ++j) {
            const double u = fraction + kSincHalfWidth - 1 - j;
            const double sinc =
                u == 0.0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
            const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * u / kSincHalfWidth);
            taps[static_cast<std::size_t>(phase * 2 * kSincHalfWidth + j)] = sinc * window;
        }
    }
    out.reserve(static_cast<std::size_t>((size - 2 * kSincHalfWidth) * factor));
    for (long i = kSincHalfWidth * factor; i < (size - kSincHalfWidth) * factor; ++i) {
        const long centre = i / factor;
        const auto phase = static_cast<std::size_t>(i % factor);
        const double* t = &taps[phase * 2 * kSincHalfWidth];
        const float* in = &x[static_cast<std::size_t>(centre - kSincHalfWidth + 1)];
        double sum = 0.0;
        for (int j = 0; j < 2 * kSincHalfWidth; ++j) sum += in[j] * t[j];
        out.push_back(static_cast<float>(sum));
    }
    return out;
}

// A recording above this rate is first brought down by a whole factor to about kTrackingRateHz:
// the speaker's tones lie below 20 kHz, and the difference function's cost grows with the square
// of a word's frames.
constexpr int kDecimateAboveHz = 64000;
constexpr int kTrackingRateHz = 44100;
constexpr int kDecimationHalfTaps = 32;

double rms(std::span<const float> x) {
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

}  // namespace

// Every `factor`-th frame of `x` after a Hann-windowed sinc low-pass at 0.9 of the new Nyquist
// frequency.
std::vector<float> decimated(std::span<const float> x, int factor, int halfTaps) {
    const double cutoff = 0.45 / factor;  // cycles per source frame
    std::vector<double> taps;
    for (int k = -halfTaps * factor; k <= halfTaps * factor; ++k) {
        const double u = 2.0 * cutoff * k;
        const double sinc = k == 0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
        const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * k / (halfTaps * factor + 1));
        taps.push_back(2.0 * cutoff * sinc * window);
    }
    const auto half = static_cast<long>(taps.size() / 2);
    const auto size = static_cast<long>(x.size());
    std::vector<float> out;
    out.reserve(x.size() / static_cast<std::size_t>(factor) + 1);
    for (long n = 0; n < size; n += factor) {
        double sum = 0.0;
        for (long k = std::max(-half, n - size + 1); k <= std::min(half, n); ++k) {
            sum += x[static_cast<std::size_t>(n - k)] * taps[static_cast<std::size_t>(k + half)];
        }
        out.push_back(static_cast<float>(sum));
    }
    return out;
}

std::optional<double> periodFrames(std::span<const float> frames, const PitchOptions& options) {
    // A float recording can hold NaN or infinity, where no lag means anything.
    if (frames.size() < 8 ||
        !std::all_of(frames.begin(), frames.end(), [](float v) { return std::isfinite(v); })) {
        return std::nullopt;
    }
    std::vector<float> x(frames.begin(), frames.end());
    double mean = 0.0;
    for (float v : x) mean += v;
    mean /= static_cast<double>(x.size());
    for (float& v : x) v = static_cast<float>(v - mean);

    const auto found = yin(x, longestLag(x.size()), options);
    if (!found) return std::nullopt;
    if (*found >= kShortPeriodFrames) return refineByMultiples(x, *found);

    // A period of a few frames is seen at the integer lags only where a multiple of it happens
    // to fall near one, which can make YIN take a multiple for the period: look again upsampled,
    // where the first dip up to a little past what was found is the fundamental.
    const int factor = static_cast<int>(std::ceil(kUpsampledPeriodFrames / *found));
    // The fundamental shows in a few dozen periods; the far multiples that sharpen it are taken
    // on the stretch itself, whose difference function is smooth there.
    const std::size_t few = std::min<std::size_t>(
        x.size(), static_cast<std::size_t>(24.0 * *found) + 2 * kSincHalfWidth + 8);
    const std::vector<float> fine = upsampled(std::span<const float>(x).first(few), factor);
    if (fine.size() < 8) return *found;
    const auto limit = std::min(longestLag(fine.size()),
                                static_cast<std::size_t>(std::ceil(1.25 * *found * factor)) + 2);
    const double coarse = yin(fine, limit, options).value_or(*found * factor);
    double period = refineByMultiples(fine, coarse) / factor;
    // At a few frames a period, the integer lags sample the stretch's own difference function
    // too coarsely to sharpen on.
    if (period >= kRefineOnStretchFrames) period = refineByMultiples(x, period);
    // Two frames a cycle is the Nyquist frequency: anything shorter is not in the recording.
    if (period < 2.0) return std::nullopt;
    return period;
}

std::vector<std::uint16_t> trackWords(std::span<const float> recording, int recordingRateHz,
                                      const PitchOptions& options) {
    std::vector<float> lower;
    std::span<const float> mono = recording;
    double rateHz = recordingRateHz;
    // The low-pass spreads each word's edges over its half-length on either side.
    std::size_t smear = 0;
    if (recordingRateHz > kDecimateAboveHz) {
        const int factor = recordingRateHz / kTrackingRateHz;
        lower = decimated(recording, factor);
        mono = lower;
        rateHz = static_cast<double>(recordingRateHz) / factor;
        smear = kDecimationHalfTaps;
    }
    float peak = 0.0f;
    for (float v : mono) {
        if (std::isfinite(v)) peak = std::max(peak, std::abs(v));
    }
    const double silentLevel = peak * std::pow(10.0, options.silenceDb / 20.0);

    const double wordFrames = soundbank::kWordSeconds * rateHz;
    auto wordStart = [&](std::size_t k) {
        return static_cast<std::size_t>(std::llround(static_cast<double>(k) * wordFrames));
    };
    std::vector<std::uint16_t> words;
    for (std::size_t k = 0;; ++k) {
        const std::size_t start = wordStart(k);
        const std::size_t end = std::min(wordStart(k + 1), mono.size());
        if (start >= mono.size() || static_cast<double>(end - start) < wordFrames / 2) break;
        const std::size_t length = end - start;
        const std::size_t lead = length / kLeadShare + smear;
        const std::size_t trail = length / kTrailShare + smear;
        if (lead + trail + 8 > length) {
            words.push_back(0);
            continue;
        }
        const auto frames = mono.subspan(start + lead, length - lead - trail);
        std::uint16_t divisor = 0;
        if (peak > 0.0f && rms(frames) > silentLevel) {
            if (auto period = periodFrames(frames, options)) {
                divisor = soundbank::divisorOfHz(rateHz / *period).value_or(0);
            }
        }
        words.push_back(divisor);
    }
    return words;
}

}  // namespace tonebank::analysis
