#include "analysis/word_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

#include "analysis/export_figures.h"
#include "analysis/pitch_tracker.h"
#include "analysis/sine_fit.h"
#include "analysis/step_fit.h"
#include "analysis/step_shape.h"
#include "soundbank/tone_names.h"
#include "soundbank/word_timing.h"

namespace tonebank::analysis {
namespace {

// The reader undoes the export's DC blocker to see the speaker's level again, and knows an
// export's layout by its lead-in and tail. Nothing here depends on the export's figures being
// exact but the layout check.
constexpr double kExportHighPassHz = exported::kHighPassHz;
constexpr int kExportLeadInFrames = exported::kLeadInFrames;
constexpr int kExportTailMs = exported::kTailMs;
// A step's shape that swings past its height by more than this share has been through some
// filter other than the export's, which barely rings.
constexpr double kRingingShare = 0.04;
// A step's shape that takes longer than this to rise (from a tenth to nine tenths, in frames
// at 44.1 kHz) is no step of the speaker's, but some smooth wave's swing, whose steps no square
// wave's rules sort out: a low-pass at 4 kHz takes 5.
constexpr double kLongestRiseFrames = 8.0;

// Recordings above this rate are read at a whole fraction of it, near 44.1 kHz.
constexpr int kDecimateAboveHz = 64000;
constexpr int kReadingRateHz = 44100;
// The rate of the slow analysis that looks at several words at once.
constexpr int kSlowRateHz = 11025;
// The slow analysis wants the tones well below its Nyquist frequency: a short filter will do.
constexpr int kSlowHalfTaps = 8;

// A word quieter than this below the recording's tones is silence; one above it but quieter
// than the second figure, and without a clear pitch, is too quiet to tell.
constexpr double kSilenceDb = -70.0;
constexpr double kQuietDb = -40.0;

// YIN: a dip of the normalised difference below this is a period; a word whose deepest dip
// stays above the second figure holds no single pitch.
constexpr double kYinThreshold = 0.15;
constexpr double kMaxAperiodicity = 0.35;

// A word that a sinusoid fits to within this share of its variance is a pure tone.
constexpr double kSineResidual = 0.01;
// The longest period such a fit is trusted with, in words: down to about 90 Hz.
constexpr double kSineLongestShare = 1.6;
// The windows the changes of a recording of pure tones are found by, in words.
constexpr double kToneWindowShare = 0.6;
// Words whose own sinusoids lie this close, up to so many, are tried as one tone, and are one
// where a sinusoid over them all leaves no more than this many times what each leaves alone.
constexpr double kSineRunStray = 0.02;
constexpr std::size_t kSineRunWords = 8;
constexpr double kSineRunLoss = 1.1;
constexpr double kSineRunFloor = 1e-7;
// A word beside a pure tone whose RMS is under this share of the tone's holds none of it.
constexpr double kBesideSineShare = 0.1;

// One word may tell a period up to this share of its length.
constexpr double kOneWordPeriodShare = 0.625;

double wordFrames(double rateHz) {
    return soundbank::kWordSeconds * rateHz;
}

// The delay of the export's low-pass at low frequencies, in frames: where the middle of a step's
// slope lands after the step.
double exportLowPassDelay(int rateHz) {
    return exported::lowPass(rateHz).delay();
}

// The speaker's level before the export's DC blocker: y[n] = x[n] - x[n-1] + r y[n-1] undone.
// Only its local shape is used (steps, and whether a word holds still), so an offset in some
// other recording that makes it drift does no harm.
std::vector<float> speakerLevel(std::span<const float> x, double rateHz) {
    const double r = std::exp(-2.0 * std::numbers::pi * kExportHighPassHz / rateHz);
    std::vector<float> s(x.size());
    double level = 0.0, previous = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        level += x[n] - r * previous;
        previous = x[n];
        s[n] = static_cast<float>(level);
    }
    return s;
}

struct Edge {
    double time;          // the middle of the step, in frames
    int sign;             // +1 rising, -1 falling
    bool crowded;         // another step lies too near for this one to be timed alone
    bool fitted = false;  // timed against the export's own step
};

// Half the span over which a step is measured, in frames, at `rateHz`.
int stepHalfSpan(double rateHz) {
    return std::max(2, static_cast<int>(std::lround(4.0 * rateHz / 44100.0)));
}

// Retiming moves a step by a frame or so at most, which leaves steps nearly in order: a high
// tone has hundreds of thousands of them, so they are put in order by insertion, which costs
// one pass and a short move for each step out of place, and sorted outright only where too many
// are.
void inTimeOrder(std::vector<Edge>& edges) {
    const auto earlier = [](const Edge& a, const Edge& b) { return a.time < b.time; };
    std::size_t moves = 0;
    const std::size_t most = 8 * edges.size();
    for (std::size_t i = 1; i < edges.size(); ++i) {
        std::size_t j = i;
        while (j > 0 && earlier(edges[j], edges[j - 1]) && moves < most) {
            std::swap(edges[j], edges[j - 1]);
            --j;
            ++moves;
        }
        if (moves >= most) {
            std::sort(edges.begin(), edges.end(), earlier);
            return;
        }
    }
}

// The steps of the square wave in `s`: where its level moves by at least `least` within a few
// frames, each timed at the centroid of its slope.
std::vector<Edge> findEdges(std::span<const float> s, double rateHz, double least, bool wide) {
    std::vector<Edge> edges;
    const int half = stepHalfSpan(rateHz);
    const auto size = static_cast<long>(s.size());
    auto rise = [&](long n) {
        return static_cast<double>(s[static_cast<std::size_t>(std::min(n + half, size - 1))]) -
               s[static_cast<std::size_t>(std::max(n - half, 0L))];
    };
    // The change into each frame from the one before, taken once: each step's slope is read
    // from it several times over.
    std::vector<double> change(s.size(), 0.0);
    for (long m = 1; m < size; ++m) {
        change[static_cast<std::size_t>(m)] = static_cast<double>(s[static_cast<std::size_t>(m)]) -
                                              s[static_cast<std::size_t>(m - 1)];
    }
    long n = 0;
    while (n < size) {
        const double r = rise(n);
        if (std::abs(r) < least) {
            ++n;
            continue;
        }
        const int sign = r > 0 ? 1 : -1;
        long end = n;
        while (end + 1 < size && rise(end + 1) * sign >= least) ++end;
        // The steepest frame of the run, then the centroid of the slope around it.
        long steepest = n;
        double best = 0.0;
        for (long m = std::max(n - half, 1L); m <= std::min(end + half, size - 1); ++m) {
            const double slope = change[static_cast<std::size_t>(m)] * sign;
            if (slope > best) {
                best = slope;
                steepest = m;
            }
        }
        double mass = 0.0, moment = 0.0;
        for (long m = std::max(steepest - half, 1L); m <= std::min(steepest + half, size - 1);
             ++m) {
            const double slope = change[static_cast<std::size_t>(m)] * sign;
            mass += std::max(slope, 0.0);
            moment += std::max(slope, 0.0) * (static_cast<double>(m) - 0.5);
        }
        // A step too small, or slopes of both signs that cancel, is no step to time.
        if (mass >= 0.5 * least) {
            // A run much longer than one step's is a slow swing or several steps run together.
            const bool crowded = end - n > 3 * half;
            edges.push_back({moment / mass, sign, crowded});
        }
        n = end + 1;
    }
    for (std::size_t i = 1; i < edges.size(); ++i) {
        if (edges[i].time - edges[i - 1].time < 2.5 * half) {
            edges[i].crowded = edges[i - 1].crowded = true;
        }
    }
    // Each step timed again over a wider span, up to near its neighbours: a band-limited step's
    // slope has side lobes, and cutting them off unevenly moves the centroid.
    const double widest = wide ? 3.0 * half : half;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (edges[i].crowded) continue;
        double reach = widest;
        if (i > 0) reach = std::min(reach, 0.45 * (edges[i].time - edges[i - 1].time));
        if (i + 1 < edges.size())
            reach = std::min(reach, 0.45 * (edges[i + 1].time - edges[i].time));
        const double t = edges[i].time;
        const long from = std::max(static_cast<long>(std::ceil(t - reach + 0.5)), 1L);
        const long to = std::min(static_cast<long>(std::floor(t + reach + 0.5)), size - 1);
        double mass = 0.0, moment = 0.0;
        for (long m = from; m <= to; ++m) {
            const double slope = change[static_cast<std::size_t>(m)] * edges[i].sign;
            mass += slope;
            moment += slope * (static_cast<double>(m) - 0.5);
        }
        const double time = mass > 0.0 ? moment / mass : t;
        if (std::abs(time - t) < 1.0) edges[i].time = time;
    }
    inTimeOrder(edges);
    return edges;
}

// The median height of the steps clear of others, as fitted; 0 where there are none.
double typicalHeight(std::span<const StepShape::Fit> fits, std::span<const Edge> edges) {
    std::vector<double> heights;
    for (std::size_t i = 0; i < fits.size(); ++i) {
        if (fits[i].height > 0.0 && !edges[i].crowded) heights.push_back(fits[i].height);
    }
    if (heights.empty()) return 0.0;
    std::nth_element(heights.begin(), heights.begin() + static_cast<long>(heights.size() / 2),
                     heights.end());
    return heights[heights.size() / 2];
}

// The steps timed again by fitting the shape the recording gives its own clear steps, where
// the slope alone times them poorly: in noise, or through a filter that rings. An export's
// steps are left as their slopes time them. In noise, a swing of the noise passes for a step
// now and then: it fits a small share of the speaker's steps' height (a step out of silence
// fits half of it), or it stands beside a step of its own sign, which a square wave's never
// does, and fits the speaker's height worse; it is dropped.
std::vector<Edge> retimed(std::span<const float> s, std::vector<Edge> edges, double rateHz,
                          bool clear) {
    std::vector<Step> steps;
    for (const Edge& e : edges) steps.push_back({e.time, e.sign});
    auto shape = StepShape::measure(s, steps, rateHz);
    if (clear && (!shape || shape->overshoot() < kRingingShare)) return edges;
    // Too few clear steps in noise (a sound of a word or two): the export's own step will do.
    const bool measured = shape.has_value();
    if (!measured) {
        shape = StepShape::lowPass(exported::lowPass(rateHz).corner, exported::kLowPassQ, rateHz);
    }
    const double reach = shape->reach();
    const int half = stepHalfSpan(rateHz);
    // Each step fitted between the midpoints to its neighbours; its height is not told (-1)
    // where they leave too little room to judge it by.
    // A step whose neighbours are the ones it had in `before`'s list is fitted over the same
    // span as there: its fit is taken from `earlier` (`from[i]` is its place in that list).
    struct Earlier {
        const std::vector<StepShape::Fit>& fits;
        const std::vector<std::size_t>& from;
    };
    auto fitEach = [&](const std::vector<Edge>& list, bool crowdedToo,
                       std::optional<Earlier> earlier) {
        std::vector<StepShape::Fit> fits(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const double t = list[i].time;
            fits[i] = {t, -1.0, 0.0};
            if (list[i].crowded && !crowdedToo) continue;
            if (earlier) {
                const std::size_t j = earlier->from[i];
                const std::size_t was = earlier->fits.size();
                const bool sameBefore = i == 0 ? j == 0 : j > 0 && earlier->from[i - 1] == j - 1;
                const bool sameAfter = i + 1 == list.size()
                                           ? j + 1 == was
                                           : j + 1 < was && earlier->from[i + 1] == j + 1;
                if (sameBefore && sameAfter) {
                    fits[i] = earlier->fits[j];
                    continue;
                }
            }
            const double from =
                i > 0 ? std::max(t - reach, 0.5 * (t + list[i - 1].time)) : t - reach;
            const double to =
                i + 1 < list.size() ? std::min(t + reach, 0.5 * (t + list[i + 1].time)) : t + reach;
            // Steps as close as a high tone's are timed no better by a fit than by their slopes.
            if (to - from < 2.0 * half) continue;
            fits[i] = shape->fit(s, t, list[i].sign, from, to);
            // A fit at the edge of its span is a step beyond it, or none.
            if (fits[i].time < from + 0.5 || fits[i].time > to - 0.5) {
                fits[i].height = -1.0;
            }
        }
        return fits;
    };
    std::vector<StepShape::Fit> fits = fitEach(edges, !clear, std::nullopt);
    // Only where the shape is a step's: a smooth wave's swings are no square wave's.
    // The speaker's steps' height: as measured, or the steps' own typical one.
    const double typical = measured ? shape->height() : typicalHeight(fits, edges);
    if (!clear && typical > 0.0 && shape->riseFrames() <= kLongestRiseFrames * rateHz / 44100.0) {
        const double least = 0.25 * typical;
        // How far a step's height lies from the speaker's steps', as a ratio either way; one
        // not judged, furthest.
        auto unlike = [&](double height) {
            return height > 0.0 ? std::abs(std::log(height / typical)) : 1e300;
        };
        std::vector<Edge> kept;
        std::vector<std::size_t> keptFrom;
        std::vector<double> heights;
        for (std::size_t i = 0; i < edges.size(); ++i) {
            const double height = fits[i].height;
            if (height >= 0.0 && height < least) continue;
            // Of two of one sign, the one nearer the speaker's height stays; one too crowded
            // to judge goes only for a step clear of others.
            const bool besideOneOfItsSign = !kept.empty() && kept.back().sign == edges[i].sign;
            const bool clearHere = height >= 0.0 && !edges[i].crowded;
            const bool clearBefore =
                besideOneOfItsSign && heights.back() >= 0.0 && !kept.back().crowded;
            if (besideOneOfItsSign &&
                ((height >= 0.0 && heights.back() >= 0.0) || clearHere || clearBefore)) {
                if (unlike(height) < unlike(heights.back())) {
                    kept.back() = edges[i];
                    keptFrom.back() = i;
                    heights.back() = height;
                }
                continue;
            }
            kept.push_back(edges[i]);
            keptFrom.push_back(i);
            heights.push_back(height);
        }
        // A step crowded only by one dropped, with the speaker's height, is a step alone.
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (!kept[i].crowded || std::abs(heights[i] - typical) > 0.3 * typical) continue;
            const bool roomBefore = i == 0 || kept[i].time - kept[i - 1].time >= 2.5 * half;
            const bool roomAfter =
                i + 1 == kept.size() || kept[i + 1].time - kept[i].time >= 2.5 * half;
            if (roomBefore && roomAfter) kept[i].crowded = false;
        }
        edges = std::move(kept);
        fits = fitEach(edges, false, Earlier{fits, keptFrom});
    }
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (fits[i].explained > 0.0 && std::abs(fits[i].time - edges[i].time) < 2.0) {
            edges[i].time = fits[i].time;
        }
    }
    inTimeOrder(edges);
    return edges;
}

// Where the steps are clear, each step that has at most one other near it timed again by
// fitting the export's own step to the samples around it, the near one's too: to a few
// thousandths of a frame where the centroid of a slope errs by a few hundredths, and even where
// the other's slope runs into its own (a fall just before the next word's restart). Steps the
// fit doesn't explain keep their centroids; those it does are timed, crowded or not. Steps
// closer together than that are a high tone's, which its many steps tell anyway.
void fitStepTimes(std::span<const float> s, std::vector<Edge>& edges, double rateHz) {
    // The samples either side of a step that its fit looks at, and how far from it another
    // step's slope reaches into them, in frames.
    constexpr double kMargin = 12.0;
    constexpr double kNear = kMargin + 16.0;
    constexpr double kNearest = 2.0;
    std::optional<ExportStep> shape;
    std::vector<double> fitted(edges.size(), 0.0);
    std::vector<bool> done(edges.size(), false);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const double t = edges[i].time;
        const bool before = i > 0 && t - edges[i - 1].time < kNear;
        const bool after = i + 1 < edges.size() && edges[i + 1].time - t < kNear;
        if (before && after) continue;
        if (before &&
            (t - edges[i - 1].time < kNearest || (i > 1 && t - edges[i - 2].time < kNear))) {
            continue;
        }
        if (after && (edges[i + 1].time - t < kNearest ||
                      (i + 2 < edges.size() && edges[i + 2].time - t < kNear))) {
            continue;
        }
        if (!shape) shape.emplace(rateHz);
        std::array<double, 2> times{t, 0.0};
        std::size_t count = 1;
        if (before) times[count++] = edges[i - 1].time;
        if (after) times[count++] = edges[i + 1].time;
        const auto from = static_cast<long>(std::floor(t - kMargin));
        const auto to = static_cast<long>(std::ceil(t + kMargin));
        if (fitSteps(s, *shape, std::span<double>(times.data(), count), from, to)) {
            fitted[i] = times[0];
            done[i] = true;
        }
    }
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (!done[i]) continue;
        edges[i].time = fitted[i];
        edges[i].crowded = false;
        edges[i].fitted = true;
    }
}

// The clock offsets of a wave of divisor d restarted high at 0: its j-th step (from 1) falls
// at ceil(d/2) + (j-1)/2 d for odd j and rises at j/2 d for even j.
double stepOffset(std::size_t j, double d) {
    const double half = std::ceil(d / 2.0);
    return j % 2 == 1 ? half + static_cast<double>((j - 1) / 2) * d
                      : static_cast<double>(j / 2) * d;
}

// The divisor whose restarted square wave puts its steps where `edges` lie (times from the
// word's start, in clocks), and how far the worst of them lies from it, in clocks.
struct EdgeFit {
    double divisor = 0.0;
    double worst = 0.0;
    // The divisor from the steps' spacing alone, where there are two or more: it doesn't lean
    // on the grid, so a grid a little off moves it less.
    double spaced = 0.0;
};
// `lean` holds how late, in clocks, this recording times its falls [0] and rises [1] against the
// grid: taken off before the fit.
struct Lean {
    double fall = 0.0, rise = 0.0;
};
std::optional<EdgeFit> fitEdges(std::span<const Edge> edges, double start, double framesPerClock,
                                Lean lean = {}) {
    if (edges.empty() || edges.front().sign != -1) return std::nullopt;
    for (std::size_t i = 1; i < edges.size(); ++i) {
        if (edges[i].sign == edges[i - 1].sign) return std::nullopt;
    }
    std::vector<double> u;
    for (const Edge& e : edges) {
        u.push_back((e.time - start) / framesPerClock - (e.sign == 1 ? lean.rise : lean.fall));
    }
    // Least squares through the origin on multiples j/2 of d, then the best whole divisor near.
    double num = 0.0, den = 0.0;
    for (std::size_t j = 1; j <= u.size(); ++j) {
        num += u[j - 1] * static_cast<double>(j) / 2.0;
        den += static_cast<double>(j * j) / 4.0;
    }
    const double estimate = num / den;
    if (estimate < 2.0) return std::nullopt;
    EdgeFit best{0.0, 1e300};
    for (double d = std::floor(estimate) - 3; d <= std::ceil(estimate) + 3; ++d) {
        if (d < 2) continue;
        double worst = 0.0;
        for (std::size_t j = 1; j <= u.size(); ++j) {
            worst = std::max(worst, std::abs(u[j - 1] - stepOffset(j, d)));
        }
        // A tie (one fall alone tells ceil(d/2)) goes to the even divisor.
        if (worst < best.worst - 1e-9 || (worst < best.worst + 1e-9 && std::fmod(d, 2.0) == 0.0)) {
            best = {d, worst};
        }
    }
    // Two falls (or two rises) lie whole periods apart, and a step's timing errs the same way at
    // each of its kind: their spacing gives d free of the grid and of any lean between rises and
    // falls, which decides the parity of an odd divisor.
    if (u.size() >= 3) {
        double periods = 0.0;
        int kinds = 0;
        for (std::size_t first = 0; first < 2; ++first) {
            const std::size_t last = first + 2 * ((u.size() - 1 - first) / 2);
            if (last == first) continue;
            periods += (u[last] - u[first]) / static_cast<double>((last - first) / 2);
            ++kinds;
        }
        const double same = std::round(periods / kinds);
        if (kinds > 0 && std::abs(same - best.divisor) <= 2.0 && same >= 2.0) {
            double worst = 0.0;
            for (std::size_t j = 1; j <= u.size(); ++j) {
                worst = std::max(worst, std::abs(u[j - 1] - stepOffset(j, same)));
            }
            best = {same, worst};
        }
    }
    if (u.size() >= 2) {
        // Least squares of the steps' times on their count: the slope is half a period.
        double mj = 0.0, mu = 0.0;
        for (std::size_t j = 0; j < u.size(); ++j) {
            mj += static_cast<double>(j);
            mu += u[j];
        }
        mj /= static_cast<double>(u.size());
        mu /= static_cast<double>(u.size());
        double sjj = 0.0, sju = 0.0;
        for (std::size_t j = 0; j < u.size(); ++j) {
            sjj += (static_cast<double>(j) - mj) * (static_cast<double>(j) - mj);
            sju += (static_cast<double>(j) - mj) * (u[j] - mu);
        }
        best.spaced = 2.0 * sju / sjj;
    }
    return best;
}

struct Period {
    double frames = 0.0;
    double aperiodicity = 1.0;
};

double difference(std::span<const float> x, std::size_t lag) {
    const std::size_t pairs = x.size() - lag;
    double sum = 0.0;
    for (std::size_t j = 0; j < pairs; ++j) {
        const double delta = static_cast<double>(x[j]) - x[j + lag];
        sum += delta * delta;
    }
    return sum / static_cast<double>(pairs);
}

// YIN over lags up to `maxLag`: the first dip below the threshold, else the deepest, with the
// depth of the dip; refined by a parabola. Nothing when the stretch can't hold such a lag.
std::optional<Period> yinPeriod(std::span<const float> x, std::size_t maxLag) {
    if (maxLag < 3 || maxLag + 2 >= x.size()) return std::nullopt;
    // Lag by lag, stopping once the first dip below the threshold has turned.
    std::vector<double> d(maxLag + 2, 0.0);
    std::vector<double> normalised(maxLag + 1, 1.0);
    d[1] = difference(x, 1);
    double running = d[1];
    std::size_t best = 0;
    bool turned = false;
    for (std::size_t lag = 2; lag <= maxLag; ++lag) {
        d[lag] = difference(x, lag);
        running += d[lag];
        normalised[lag] = running > 0.0 ? d[lag] * static_cast<double>(lag) / running : 1.0;
        if (best == 0 && normalised[lag] < kYinThreshold) best = lag;
        if (best != 0) {
            if (normalised[lag] < normalised[best]) best = lag;
            if (lag > best) {
                turned = true;
                break;
            }
        }
    }
    if (best == 0) {
        best = static_cast<std::size_t>(std::min_element(normalised.begin() + 2, normalised.end()) -
                                        normalised.begin());
    }
    if (best + 1 >= maxLag) return Period{0.0, normalised[best]};
    if (!turned) d[best + 1] = difference(x, best + 1);
    const double a = d[best - 1], b = d[best], c = d[best + 1];
    const double curvature = a - 2.0 * b + c;
    const double shift = curvature > 0.0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
    return Period{static_cast<double>(best) + shift, normalised[best]};
}

// The period of a steady tone of many cycles from its rising zero crossings, each timed between
// two frames, fitted by a line: linear in the word's length where YIN's is quadratic. Nothing
// unless the crossings fall evenly, one rising and one falling a period, as a square's or a
// sine's do; a louder octave or noise spaces them unevenly and leaves the word to YIN.
std::optional<double> crossingPeriod(std::span<const float> x) {
    if (x.size() < 32) return std::nullopt;
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
    std::vector<double> rising;
    std::size_t falling = 0;
    for (std::size_t n = 1; n < x.size(); ++n) {
        const double a = x[n - 1] - mean, b = x[n] - mean;
        if (a < 0.0 && b >= 0.0) {
            rising.push_back(static_cast<double>(n - 1) + a / (a - b));
        } else if (a >= 0.0 && b < 0.0) {
            ++falling;
        }
    }
    if (rising.size() < 8 || falling + 1 < rising.size() || falling > rising.size() + 1) {
        return std::nullopt;
    }
    const auto count = static_cast<double>(rising.size());
    double mj = (count - 1.0) / 2.0, mt = 0.0;
    for (double t : rising) mt += t;
    mt /= count;
    double sjj = 0.0, sjt = 0.0;
    for (std::size_t j = 0; j < rising.size(); ++j) {
        const double dj = static_cast<double>(j) - mj;
        sjj += dj * dj;
        sjt += dj * (rising[j] - mt);
    }
    const double period = sjt / sjj;
    if (!(period >= 2.0)) return std::nullopt;
    for (std::size_t j = 0; j < rising.size(); ++j) {
        const double expected = mt + (static_cast<double>(j) - mj) * period;
        if (std::abs(rising[j] - expected) > 0.1 * period) return std::nullopt;
    }
    return period;
}

double rms(std::span<const float> x) {
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

std::span<const float> clipped(std::span<const float> x, double from, double to) {
    const auto size = static_cast<double>(x.size());
    const auto a = static_cast<std::size_t>(std::clamp(std::ceil(from), 0.0, size));
    const auto b = static_cast<std::size_t>(std::clamp(std::floor(to), 0.0, size));
    return b > a ? x.subspan(a, b - a) : std::span<const float>{};
}

// The word grid: where word 0 (or any word) begins, in frames, and the length of a word.
struct Grid {
    double origin = 0.0;
    double word = 0.0;
};

// Votes for where words begin: a restarted wave falls after ceil(d/2) clocks and rises after d,
// so its first fall and rise at a and b put the restart at 2a - b. A step up out of a long
// silence is a restart too.
std::vector<double> gridVotes(std::span<const Edge> edges, double word) {
    std::vector<double> votes;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const Edge &a = edges[i], &b = edges[i + 1];
        if (a.crowded || b.crowded) continue;
        if (a.sign == -1 && b.sign == 1 && b.time - a.time < word) {
            votes.push_back(2.0 * a.time - b.time);
        }
        // Every rise may be a restart; the fits choose among the places they give.
        if (b.sign == 1) votes.push_back(b.time);
    }
    if (!edges.empty() && edges.front().sign == 1 && !edges.front().crowded) {
        votes.push_back(edges.front().time);
    }
    return votes;
}

// The steps of the word from `start` to `end` that can be timed: those strictly inside it (the
// one at its start is its restart), less a last one that crowds the next word's restart, whose
// time that step's slope blurs. Nothing when steps inside it crowd each other.
std::optional<std::span<const Edge>> wordSteps(std::span<const Edge> edges, std::size_t& cursor,
                                               double start, double end, int half) {
    while (cursor < edges.size() && edges[cursor].time < start + 0.5) ++cursor;
    std::size_t stop = cursor;
    // A step the fit timed is told from the next word's restart to a small part of a frame.
    while (stop < edges.size() && edges[stop].time < end - (edges[stop].fitted ? 0.1 : 0.5)) {
        ++stop;
    }
    // The restart itself, blurred by a filter or a step just before it, may land a little
    // inside; the wave's own first fall comes later.
    std::size_t from = cursor;
    while (from < stop && edges[from].time < start + 0.5 * half &&
           (edges[from].crowded || edges[from].sign == 1)) {
        ++from;
    }
    while (from < stop && edges[from].crowded && edges[from].time < start + half) ++from;
    std::size_t usable = stop;
    while (usable > from && edges[usable - 1].crowded &&
           edges[usable - 1].time > end - 3.0 * half) {
        --usable;
    }
    // A last step just before the end can merge with a step the next word begins with, which
    // moves its time: where others tell the period, it is left out, unless the fit of the two
    // told them apart.
    if (usable >= from + 3 && edges[usable - 1].sign == -1 && !edges[usable - 1].fitted &&
        edges[usable - 1].time > end - 3.0 * half) {
        --usable;
    }
    for (std::size_t m = from; m < usable; ++m) {
        if (edges[m].crowded) return std::nullopt;
    }
    return edges.subspan(from, usable - from);
}

// Whether the speaker's level `s` holds still between the steps of a word, high from its
// restart on and then low and high by turns, as a square wave's does: a sine or a chord that
// happens to cross the steps' threshold does not.
bool flatBetweenSteps(std::span<const float> s, std::span<const Edge> steps, double start,
                      double end, int half) {
    double sign = 1.0, total = 0.0, spread = 0.0, height = 0.0;
    double from = start;
    for (std::size_t i = 0; i <= steps.size(); ++i) {
        const double to = i < steps.size() ? steps[i].time : end;
        const auto part = clipped(s, from + half + 1, to - half - 1);
        if (!part.empty()) {
            const double mean =
                std::accumulate(part.begin(), part.end(), 0.0) / static_cast<double>(part.size());
            double var = 0.0;
            for (float v : part) var += (v - mean) * (v - mean);
            const auto n = static_cast<double>(part.size());
            total += n;
            spread += var;
            height += n * mean * sign;
        }
        sign = -sign;
        from = to;
    }
    if (total < 1.0) return true;
    height /= total;
    return height > 0.0 && std::sqrt(spread / total) < 0.25 * height;
}

// How well a grid at `origin` explains the steps among the first words: each word whose steps
// a restarted square wave makes counts one up, each whose steps none makes one down.
struct GridFit {
    int score = 0;   // words that fit less words that don't
    int judged = 0;  // words with steps to judge by
};
// Words that begin before `earliest` are left out: one the recording's start cuts into holds no
// restart to judge by.
GridFit gridFit(std::span<const float> s, std::span<const Edge> edges, double origin, double word,
                std::size_t to, int half, double earliest) {
    const double framesPerClock = word / soundbank::kWordClocks;
    int fits = 0, judged = 0;
    std::size_t i = 0;
    while (i < to) {
        const double k = std::floor((edges[i].time - origin + 0.5) / word);
        const double start = origin + k * word;
        std::size_t cursor = i;
        const auto steps = wordSteps(edges.first(to), cursor, start, start + word, half);
        if (steps && !steps->empty() && start >= earliest) {
            auto fit = fitEdges(*steps, start, framesPerClock);
            const bool single = steps->size() == 1;
            ++judged;
            if (fit && fit->worst * framesPerClock < 1.0 + 0.006 * (steps->back().time - start) &&
                (!single || fit->divisor * framesPerClock > word - 3.0 * half) &&
                flatBetweenSteps(s, *steps, start, start + word, half)) {
                ++fits;
            } else {
                --fits;
            }
        }
        std::size_t next = i;
        while (next < to && edges[next].time < start + word - 0.5) ++next;
        i = std::max(next, i + 1);
    }
    return {fits, judged};
}

// The largest magnitude within `reach` frames either side of each frame. Cut into blocks as
// wide as the window, a window lies across at most two: its largest is the larger of the
// largest from its first frame to that block's end and from the next block's start to its last
// frame. A few passes, however wide the window.
std::vector<float> largestNear(std::span<const float> x, long reach) {
    const auto size = static_cast<long>(x.size());
    const long width = 2 * reach + 1;
    std::vector<float> toEnd(x.size()), fromStart(x.size()), largest(x.size(), 0.0f);
    for (long n = 0; n < size; ++n) {
        const float v = std::abs(x[static_cast<std::size_t>(n)]);
        fromStart[static_cast<std::size_t>(n)] =
            n % width == 0 ? v : std::max(fromStart[static_cast<std::size_t>(n - 1)], v);
    }
    for (long n = size - 1; n >= 0; --n) {
        const float v = std::abs(x[static_cast<std::size_t>(n)]);
        toEnd[static_cast<std::size_t>(n)] =
            n % width == width - 1 || n == size - 1
                ? v
                : std::max(toEnd[static_cast<std::size_t>(n + 1)], v);
    }
    for (long n = 0; n < size; ++n) {
        const long a = n - reach, b = n + reach;
        if (a >= 0 && b < size) {
            largest[static_cast<std::size_t>(n)] = std::max(toEnd[static_cast<std::size_t>(a)],
                                                            fromStart[static_cast<std::size_t>(b)]);
            continue;
        }
        // Near the recording's ends the window is cut short: frame by frame.
        float most = 0.0f;
        for (long m = std::max(0L, a); m <= std::min(size - 1, b); ++m) {
            most = std::max(most, std::abs(x[static_cast<std::size_t>(m)]));
        }
        largest[static_cast<std::size_t>(n)] = most;
    }
    return largest;
}

// Votes for where words begin from the recording's falling zero crossings, for tones whose
// steps crowd each other. Within a word a restarted wave falls every d clocks, the first time
// ceil(d/2) after its restart; at the next restart that run breaks. So each run of evenly spaced
// falls that begins where the one before it broke off (or out of silence) puts its word's start
// half a period before its first fall.
std::vector<double> breakVotes(std::span<const float> x, double word, double quietest) {
    // Falls through zero between a swing above and one below a share of the local peak.
    constexpr int kReach = 12;
    constexpr double kSwing = 0.3;
    // A gap between runs longer than this many periods hides falls about a restart.
    constexpr double kHiddenPeriods = 4.0;
    const auto size = static_cast<long>(x.size());
    std::vector<double> falls;
    const std::vector<float> peak = largestNear(x, kReach);
    int state = 0;  // +1 after a swing up, -1 after one down
    long lastNonNegative = -1;
    for (long n = 0; n < size; ++n) {
        const double v = x[static_cast<std::size_t>(n)];
        const double limit = kSwing * peak[static_cast<std::size_t>(n)];
        if (v >= 0.0) lastNonNegative = n;
        if (peak[static_cast<std::size_t>(n)] < quietest) {
            state = 0;
            continue;
        }
        if (v > limit) {
            state = 1;
        } else if (v < -limit) {
            if (state == 1 && lastNonNegative >= 0 && lastNonNegative + 1 < size) {
                const double a = x[static_cast<std::size_t>(lastNonNegative)];
                const double b = x[static_cast<std::size_t>(lastNonNegative + 1)];
                falls.push_back(static_cast<double>(lastNonNegative) + a / (a - b));
            }
            state = -1;
        }
    }
    // Runs of evenly spaced falls, at least three, with a period of at most a quarter word.
    constexpr double kEven = 0.3;
    constexpr double kSameTone = 0.01;
    std::vector<double> votes;
    std::size_t lastRun = 0;  // the last fall of the run before, and its period
    double lastPeriod = 0.0, lastSpan = 0.0;
    std::size_t i = 0;
    while (i + 2 < falls.size()) {
        std::size_t j = i + 1;
        const double period = falls[j] - falls[i];
        if (period > 0.25 * word || period < 2.0) {
            i = j;
            continue;
        }
        while (j + 1 < falls.size() && std::abs(falls[j + 1] - falls[j] - period) < kEven) ++j;
        if (j >= i + 2) {
            // Least squares of the run's falls on their count.
            const auto count = static_cast<double>(j - i + 1);
            double mean = 0.0;
            for (std::size_t m = i; m <= j; ++m) mean += falls[m];
            mean /= count;
            const double middle = (count - 1.0) / 2.0;
            double sjj = 0.0, sjt = 0.0;
            for (std::size_t m = i; m <= j; ++m) {
                const double dj = static_cast<double>(m - i) - middle;
                sjj += dj * dj;
                sjt += dj * (falls[m] - mean);
            }
            const double p = sjt / sjj;
            const double firstFall = mean - middle * p;
            // A run the recording's start cuts into, or one that merely goes on from the one
            // before, shows no restart.
            const bool afterBreak =
                i == 0 ? falls[i] > 2.0 * p : std::abs(falls[i] - falls[i - 1] - p) >= kEven;
            double vote = firstFall - 0.5 * p;
            // The restart's swing raises the local peak for kReach frames about it, which hides
            // the falls near it on both sides: where a run begins only so far after the last
            // one broke off, its restart lies near the middle of the gap, on its own falls. Only
            // for one tone held: a new tone's swing hides the falls about it unevenly.
            if (i > 0 && p < 0.5 * kReach && lastRun + 1 == i &&
                std::abs(p - lastPeriod) < kSameTone * p && lastSpan > 0.5 * word &&
                falls[j] - falls[i] > 0.5 * word) {
                const double gap = falls[i] - falls[i - 1];
                if (gap > kHiddenPeriods * p && gap < 2.0 * kReach + kHiddenPeriods * p) {
                    const double hidden = 0.5 * (falls[i - 1] + falls[i]);
                    vote -= std::round((vote - hidden) / p) * p;
                }
            }
            if (afterBreak) votes.push_back(vote);
            lastRun = j;
            lastPeriod = p;
            lastSpan = falls[j] - falls[i];
        }
        i = j;
    }
    return votes;
}

// A capture too short for its word's length to show in the gaps between its votes: the line
// through the most votes, tried through pairs of votes whole words apart, where it explains
// clearly more of them than `current` does. Only for a few hundred votes, as each pair is tried.
std::optional<Grid> lineOfMostVotes(std::span<const double> votes, double nominalWord,
                                    Grid current) {
    constexpr double kNear = 0.75;
    constexpr double kStray = 0.006;
    constexpr std::size_t kMostVotes = 400;
    if (votes.size() < 4 || votes.size() > kMostVotes) return std::nullopt;
    auto support = [&](double origin, double word) {
        int n = 0;
        for (double v : votes) {
            const double k = std::round((v - origin) / word);
            n += std::abs(v - origin - k * word) < kNear ? 1 : 0;
        }
        return n;
    };
    const int base = support(current.origin, current.word);
    int most = base;
    Grid best = current;
    // A line through many votes passes through some of the first ones.
    constexpr std::size_t kAnchors = 40;
    for (std::size_t i = 0; i < std::min(votes.size(), kAnchors); ++i) {
        for (std::size_t j = i + 1; j < votes.size(); ++j) {
            const double gap = votes[j] - votes[i];
            const double k = std::round(gap / nominalWord);
            if (k < 1.0) continue;
            const double word = gap / k;
            if (std::abs(word / nominalWord - 1.0) > kStray) continue;
            const int n = support(votes[i], word);
            if (n > most) {
                most = n;
                best = {votes[i], word};
            }
        }
    }
    if (most < base + 3 || 4 * most < 5 * base) return std::nullopt;
    // Least squares through the votes on it, twice, as the line firms up.
    for (int round = 0; round < 2; ++round) {
        double n = 0, sk = 0, st = 0, skk = 0, skt = 0;
        for (double v : votes) {
            const double k = std::round((v - best.origin) / best.word);
            if (std::abs(v - best.origin - k * best.word) >= kNear) continue;
            n += 1;
            sk += k;
            st += v;
            skk += k * k;
            skt += k * v;
        }
        const double spread = n * skk - sk * sk;
        if (n < 2 || spread <= 0.0) break;
        const double word = (n * skt - sk * st) / spread;
        if (std::abs(word / nominalWord - 1.0) > kStray) break;
        best = {(st - word * sk) / n, word};
    }
    best.origin -= std::floor(best.origin / best.word) * best.word;
    return best;
}

// The grid of a recording of pure tones, which has no square wave's restarts to find it by:
// the line through where its tones change, which fall on the word grid. The changes are told to
// a few frames each, so the line needs many of them. With an export's layout, only its place.
std::optional<Grid> toneGrid(std::span<const float> x, double nominalWord,
                             std::optional<double> layoutOrigin) {
    constexpr std::size_t kFewestChanges = 8;
    constexpr double kStray = 0.006;
    const std::vector<double> changes = toneChanges(x, kToneWindowShare * nominalWord);
    if (changes.size() < kFewestChanges) return std::nullopt;
    // From the first change on, over a reach of words that grows as the line firms up, the
    // changes that lie within a quarter word of it.
    Grid grid{layoutOrigin ? *layoutOrigin : changes.front(), nominalWord};
    std::size_t used = 0;
    for (double reach = 20.0; reach < 1e7; reach *= 2.0) {
        double n = 0, sk = 0, st = 0, skk = 0, skt = 0;
        for (double c : changes) {
            const double k = std::round((c - grid.origin) / grid.word);
            if (std::abs(c - changes.front()) > reach * grid.word) break;
            if (std::abs(c - grid.origin - k * grid.word) > 0.25 * grid.word) continue;
            n += 1;
            sk += k;
            st += c;
            skk += k * k;
            skt += k * c;
        }
        used = static_cast<std::size_t>(n);
        const double spread = n * skk - sk * sk;
        if (n < 2) return std::nullopt;
        if (!layoutOrigin && n >= kFewestChanges && spread > 0.0 && reach >= 40.0) {
            // The word's length moves from the timer's only where the line tells it clearly.
            const double word = (n * skt - sk * st) / spread;
            const double origin = (st - word * sk) / n;
            double misfit = 0.0;
            for (double c : changes) {
                const double k = std::round((c - grid.origin) / grid.word);
                if (std::abs(c - changes.front()) > reach * grid.word) break;
                if (std::abs(c - grid.origin - k * grid.word) > 0.25 * grid.word) continue;
                misfit += (c - origin - k * word) * (c - origin - k * word);
            }
            const double spreadOfWord = std::sqrt(misfit / (n - 2.0) * n / spread);
            if (std::abs(word / nominalWord - 1.0) < kStray &&
                std::abs(word - nominalWord) > std::max(4.0 * spreadOfWord, 2e-4 * nominalWord)) {
                grid.word = word;
            }
        }
        if (!layoutOrigin) grid.origin = (st - grid.word * sk) / n;
        if (reach * grid.word > std::abs(changes.back() - changes.front())) break;
    }
    // Most changes must lie on the line: else they came from something other than words.
    if (2 * used < changes.size()) return std::nullopt;
    grid.origin -= std::floor(grid.origin / grid.word) * grid.word;
    return grid;
}

// Where the grid lies: the strongest places of the votes, taken modulo a word, and of those the
// one where the most words read as restarted square waves; then fitted to the votes that agree
// with it over the whole recording, which also gives the word's length in this recording. At
// least `fewest` words must fit. With `capturedWord`, the grid is sought on that length and
// found only where the line through its votes confirms it; `score` then tells how well it fits.
std::optional<Grid> findGrid(std::span<const float> s, std::span<const Edge> edges,
                             std::span<const double> breaks, double nominalWord, int half,
                             std::optional<double> layoutOrigin, int fewest,
                             std::optional<double> capturedWord = std::nullopt,
                             int* score = nullptr) {
    double word = capturedWord ? *capturedWord : nominalWord;
    // A length the gaps tell too faintly to take on their own, but that moves the far words.
    std::optional<double> faintWord;
    std::vector<double> stepVotes = gridVotes(edges, word);
    std::sort(stepVotes.begin(), stepVotes.end());
    std::vector<double> votes = stepVotes;
    votes.insert(votes.end(), breaks.begin(), breaks.end());
    if (votes.empty()) return std::nullopt;
    std::sort(votes.begin(), votes.end());
    // A capture's word: restarts lie whole words apart, so the gaps between votes a few words
    // apart, over their count of words, gather at its length.
    if (!layoutOrigin && !capturedWord) {
        constexpr double kLengthBin = 0.01;
        constexpr double kStray = 0.006;
        const auto lengthBins = static_cast<std::size_t>(2.0 * kStray * word / kLengthBin) + 1;
        std::vector<double> lengths(lengthBins, 0.0);
        for (std::size_t i = 0; i < votes.size(); ++i) {
            for (std::size_t j = i + 1; j < votes.size() && votes[j] - votes[i] < 4.5 * word; ++j) {
                const double gap = votes[j] - votes[i];
                const double k = std::round(gap / word);
                if (k < 1.0) continue;
                const double length = gap / k;
                const double at = (length - (1.0 - kStray) * word) / kLengthBin;
                if (at >= 0.0 && at < static_cast<double>(lengthBins)) {
                    lengths[static_cast<std::size_t>(at)] += 1.0;
                }
            }
        }
        std::size_t peak = 0;
        double peakCount = 0.0;
        for (std::size_t b = 2; b + 2 < lengthBins; ++b) {
            const double count = lengths[b - 2] + 2 * lengths[b - 1] + 3 * lengths[b] +
                                 2 * lengths[b + 1] + lengths[b + 2];
            if (count > peakCount) {
                peakCount = count;
                peak = b;
            }
        }
        // The peak's place, refined by the mean of the lengths that gather in it.
        const double binned =
            (1.0 - kStray) * word + (static_cast<double>(peak) + 0.5) * kLengthBin;
        const double found = [&] {
            double sum = 0.0, count = 0.0;
            for (std::size_t i = 0; i < votes.size(); ++i) {
                for (std::size_t j = i + 1; j < votes.size() && votes[j] - votes[i] < 4.5 * word;
                     ++j) {
                    const double gap = votes[j] - votes[i];
                    const double k = std::round(gap / word);
                    if (k < 1.0) continue;
                    if (std::abs(gap / k - binned) < 2.5 * kLengthBin) {
                        sum += gap / k;
                        count += 1.0;
                    }
                }
            }
            return count > 0.0 ? sum / count : binned;
        }();
        // Only a clear, distinct peak moves the word's length from the timer's.
        if (peakCount >= 40.0 && std::abs(found / word - 1.0) > 2e-4) {
            word = found;
        } else if (constexpr double kDriftToTry = 0.5;
                   peakCount >= 40.0 &&
                   std::abs(found - word) * (votes.back() - votes.front()) / word >= kDriftToTry) {
            // Over a long recording even so small an offset moves its far words out of the
            // timer's grid, where no word would fit: the grid is sought on that length too.
            faintWord = found;
        }
    }
    constexpr double kBin = 0.25;
    const auto bins = static_cast<std::size_t>(std::ceil(word / kBin));
    std::vector<double> histogram(bins, 0.0);
    const double early = votes.front() + 60 * word;
    for (double v : votes) {
        if (v > early) break;
        const double phase = v - std::floor(v / word) * word;
        histogram[std::min(static_cast<std::size_t>(phase / kBin), bins - 1)] += 1.0;
    }
    // A break in a run of falls is a restart more surely than a rise is.
    constexpr double kBreakWeight = 2.0;
    for (double v : breaks) {
        if (v > early) break;
        const double phase = v - std::floor(v / word) * word;
        histogram[std::min(static_cast<std::size_t>(phase / kBin), bins - 1)] += kBreakWeight;
    }
    std::vector<double> smooth(bins, 0.0);
    for (std::size_t b = 0; b < bins; ++b) {
        for (int k = -2; k <= 2; ++k) {
            smooth[b] += histogram[(b + bins + static_cast<std::size_t>(k + 2) - 2) % bins] *
                         (3.0 - std::abs(k));
        }
    }
    std::vector<std::size_t> order(bins);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return smooth[a] > smooth[b]; });
    std::size_t scoreTo = 0;
    while (scoreTo < edges.size() && edges[scoreTo].time < edges.front().time + 300 * word) {
        ++scoreTo;
    }
    // The breaks among the first words that lie on a grid at `at`, and their count.
    const double breaksTo = (edges.empty() ? votes.front() : edges.front().time) + 300 * word;
    auto withBreaks = [&](GridFit fit, double at) {
        for (double v : breaks) {
            if (v > breaksTo) break;
            double offset = v - at;
            offset -= std::round(offset / word) * word;
            fit.score += std::abs(offset) < 1.0 ? 1 : 0;
            ++fit.judged;
        }
        return fit;
    };
    // An export's words all lie inside it; any other recording may begin inside a word.
    const double earliest = layoutOrigin ? -std::numeric_limits<double>::infinity() : -0.5;
    double origin = 0.0;
    GridFit bestFit{std::numeric_limits<int>::min(), 0};
    std::vector<double> tried;
    // An export's own layout goes first: another place must explain more words to win.
    if (layoutOrigin) {
        origin = *layoutOrigin;
        bestFit = withBreaks(gridFit(s, edges, origin, word, scoreTo, half, earliest), origin);
        tried.push_back(origin - std::floor(origin / word) * word);
    }
    for (std::size_t b : order) {
        if (tried.size() == 8 || smooth[b] <= 0.0) break;
        const double phase = (static_cast<double>(b) + 0.5) * kBin;
        if (std::any_of(tried.begin(), tried.end(), [&](double t) {
                const double gap = std::abs(t - phase);
                return std::min(gap, word - gap) < 2.0;
            })) {
            continue;
        }
        tried.push_back(phase);
        // The mean of the votes near this place.
        double sum = 0.0;
        int count = 0;
        for (double v : votes) {
            if (v > early) break;
            double offset = v - phase;
            offset -= std::round(offset / word) * word;
            if (std::abs(offset) < 1.0) {
                sum += offset;
                ++count;
            }
        }
        const double at = phase + (count ? sum / count : 0.0);
        const GridFit fit = withBreaks(gridFit(s, edges, at, word, scoreTo, half, earliest), at);
        if (fit.score > bestFit.score) {
            bestFit = fit;
            origin = at;
        }
    }
    // Too few words read as restarted square waves: the votes came from some other wave.
    const bool onLayout = layoutOrigin && std::abs(origin - *layoutOrigin) < 1e-9;
    if (faintWord) {
        int faintScore = 0;
        auto faint = findGrid(s, edges, breaks, nominalWord, half, layoutOrigin, fewest, faintWord,
                              &faintScore);
        // It must explain clearly more words than the timer's length: as many as a few
        // strays, and a quarter more.
        if (faint && faintScore >= bestFit.score + 3 && 4 * faintScore > 5 * bestFit.score) {
            return faint;
        }
    }
    if (!onLayout && bestFit.score < std::max(fewest, bestFit.judged / 4)) return std::nullopt;
    // A line through the votes that lie on the grid: origin + k word. Fitted over a span of
    // words that grows as the fit firms up: a length a little off moves the far votes out of
    // reach of a first guess. Returns how many votes it went through.
    // `stepsOnly`: `along` holds the steps' votes alone.
    const bool finelyTimed =
        std::any_of(edges.begin(), edges.end(), [](const Edge& e) { return e.fitted; });
    auto lineThrough = [&](std::span<const double> along, Grid& grid, bool stepsOnly) {
        const double anchor = grid.origin;
        double used = 0;
        // Least squares of the votes within `near` of the line, over `reach` words of the
        // anchor, on their count of words.
        struct Sums {
            double n = 0, sk = 0, st = 0, skk = 0, skt = 0;
            double lowK = 1e300, highK = -1e300;
        };
        auto sums = [&](double reach, double near) {
            Sums m;
            for (double v : along) {
                const double k = std::round((v - grid.origin) / grid.word);
                if (std::abs(k - (anchor - grid.origin) / grid.word) > reach) continue;
                if (std::abs(v - grid.origin - k * grid.word) > near) continue;
                m.lowK = std::min(m.lowK, k);
                m.highK = std::max(m.highK, k);
                m.n += 1;
                m.sk += k;
                m.st += v;
                m.skk += k * k;
                m.skt += k * v;
            }
            return m;
        };
        for (double reach = 40.0; reach < 1e7; reach *= 4.0) {
            Sums m = sums(reach, 1.0);
            if (m.n < 1) break;
            used = m.n;
            const double spread = m.n * m.skk - m.sk * m.sk;
            // The word's length from votes at least 100 words apart: over fewer, a stray vote
            // moves it, and the falls' crossings lean with the tone's pitch (a sweep's would
            // tilt the line). A capture's word that the gaps between votes have told already,
            // or the steps' own votes, are fitted from many over a few words.
            const double span = m.highK - m.lowK;
            const bool fewWords = word != nominalWord || stepsOnly;
            // A recording as long as an export's layout may yet be a capture whose clock is off
            // by too little to change its length by a frame, but enough to move its far words.
            // Steps fitted to their shape tell so little a drift; in noise, a line through few
            // steps tilts by as much.
            if ((!layoutOrigin || finelyTimed) && m.n >= 8 && spread > 0.0 &&
                (span >= 100 || (fewWords && m.n >= 16 && span >= 8))) {
                const double slope = (m.n * m.skt - m.sk * m.st) / spread;
                // A capture's clock may stray by a fraction of a percent, no more; and one that
                // moves the far words by less than a few clocks is the timer's own.
                constexpr double kLeastDrift = 0.15;
                if (std::abs(slope / nominalWord - 1.0) < 0.01 &&
                    std::abs(slope - nominalWord) * span >= kLeastDrift) {
                    // Again through the votes that lie close to that line, free of strays; the
                    // length stands where it differs from the timer's by far more than its
                    // uncertainty.
                    const Grid before = grid;
                    grid = {(m.st - slope * m.sk) / m.n, slope};
                    constexpr double kClose = 0.25;
                    const Sums c = sums(reach, kClose);
                    const double cSpread = c.n * c.skk - c.sk * c.sk;
                    bool stands = false;
                    if (c.n >= 8 && cSpread > 0.0) {
                        const double w = (c.n * c.skt - c.sk * c.st) / cSpread;
                        const double o = (c.st - w * c.sk) / c.n;
                        double squares = 0.0;
                        for (double v : along) {
                            const double k = std::round((v - o) / w);
                            if (std::abs(k - (anchor - grid.origin) / grid.word) > reach) continue;
                            const double r = v - o - k * w;
                            if (std::abs(r) <= kClose) squares += r * r;
                        }
                        const double error =
                            std::sqrt(squares / std::max(c.n - 2.0, 1.0) / (cSpread / c.n));
                        stands = std::abs(w / nominalWord - 1.0) < 0.01 &&
                                 std::abs(w - nominalWord) > 4.0 * error &&
                                 std::abs(w - nominalWord) * span >= kLeastDrift;
                        if (stands) grid = {o, w};
                    }
                    if (stands) continue;
                    grid = before;
                }
            }
            grid.origin = (m.st - grid.word * m.sk) / m.n;
        }
        return used;
    };
    // The steps time a restart more finely than the falls' crossings do: they alone place the
    // grid where enough of them lie on it.
    Grid grid{origin, word};
    if (lineThrough(stepVotes, grid, true) < 8) {
        grid = {origin, word};
        lineThrough(votes, grid, false);
    }
    // A length tried on the gaps' word stands only where the line told it apart from the
    // timer's.
    if (capturedWord && grid.word == *capturedWord) return std::nullopt;
    if (score) *score = bestFit.score;
    grid.origin -= std::floor(grid.origin / grid.word) * grid.word;
    return grid;
}

// The grid's origin to a fraction of a clock. A restart's vote 2a - b lies on it for an even
// divisor but a clock late for an odd one, whose first half period is a clock longer than its
// second; a restart out of silence lies on it. So where the steps are timed to a small part of a
// clock, the votes gather at the origin and a clock after it, and the origin is the earlier of
// the two places that hold the most. Elsewhere the mean that found the grid stays.
std::optional<double> latticeOrigin(std::span<const Edge> edges, const Grid& grid) {
    const double framesPerClock = grid.word / soundbank::kWordClocks;
    // Votes within a frame of the grid, in clocks from it, gathered in bins of a fiftieth of a
    // clock, then counted over a quarter of a clock either side.
    constexpr double kBin = 0.02;
    constexpr int kReach = 12;
    const double span = 1.0 / framesPerClock;
    const auto bins = static_cast<int>(std::ceil(2.0 * span / kBin)) + 1;
    std::vector<int> histogram(static_cast<std::size_t>(bins), 0);
    int near = 0;
    for (double v : gridVotes(edges, grid.word)) {
        double offset = v - grid.origin;
        offset -= std::round(offset / grid.word) * grid.word;
        if (std::abs(offset) >= 1.0) continue;
        ++near;
        ++histogram[static_cast<std::size_t>((offset / framesPerClock + span) / kBin)];
    }
    // Weighted by nearness, so that the count peaks where the votes gather most closely.
    std::vector<int> window(static_cast<std::size_t>(bins), 0);
    for (int b = 0; b < bins; ++b) {
        for (int k = std::max(0, b - kReach); k <= std::min(bins - 1, b + kReach); ++k) {
            window[static_cast<std::size_t>(b)] +=
                (kReach + 1 - std::abs(k - b)) * histogram[static_cast<std::size_t>(k)];
        }
    }
    const int clock = static_cast<int>(std::lround(1.0 / kBin));
    auto at = [&](int b) { return b >= 0 && b < bins ? window[static_cast<std::size_t>(b)] : 0; };
    int best = -1, bestScore = 0;
    for (int b = 0; b < bins; ++b) {
        const int score = at(b) + at(b + clock);
        if (score > bestScore || (score == bestScore && best >= 0 && at(b) > at(best))) {
            best = b;
            bestScore = score;
        }
    }
    // Votes spread over a frame uniformly would put this many in the two places (the weights
    // sum to (kReach + 1) squared over each).
    const double weights = (kReach + 1.0) * (kReach + 1.0);
    const double even = near * 2.0 * weights * kBin / (2.0 * span);
    // As many votes as a close gathering of this weight holds.
    const double gathered = bestScore / (kReach + 1.0);
    if (best < 0 || gathered < 8.0 || gathered < 0.5 * near || bestScore < 5.0 * even) {
        return std::nullopt;
    }
    // The place where the two gatherings first part, refined by the mean of the votes in both.
    const double place = (static_cast<double>(best) + 0.5) * kBin - span;
    double sum = 0.0;
    int count = 0;
    for (double v : gridVotes(edges, grid.word)) {
        double offset = v - grid.origin;
        offset -= std::round(offset / grid.word) * grid.word;
        double clocks = offset / framesPerClock - place;
        if (std::abs(clocks - 1.0) < kReach * kBin) clocks -= 1.0;
        if (std::abs(clocks) < kReach * kBin) {
            sum += clocks;
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    return grid.origin + (place + sum / count) * framesPerClock;
}

// How late the steps lie against the words that start at `first`, in frames. A filter that an
// export's layout knows nothing of (a low-pass in an audio editor, say) delays every step, the
// restarts with them, while the layout puts the grid where an export's restarts lie. Each word
// of three or more steps is fitted to a restarted wave with a delay of its own; their median,
// where enough words show one, is the recording's.
double stepLag(std::span<const Edge> edges, double first, double word, int half) {
    const double framesPerClock = word / soundbank::kWordClocks;
    std::vector<double> lags;
    std::size_t cursor = 0;
    for (double start = first; cursor < edges.size(); start += word) {
        while (cursor < edges.size() && edges[cursor].time < start + 0.5) ++cursor;
        std::size_t from = cursor;
        // The restart itself, late by the same delay.
        while (from < edges.size() && edges[from].sign == 1 && edges[from].time < start + 2 * half)
            ++from;
        std::vector<double> u;
        bool alternate = true;
        for (std::size_t m = from; m < edges.size() && edges[m].time < start + word - 2 * half;
             ++m) {
            alternate =
                alternate && !edges[m].crowded && edges[m].sign == (u.size() % 2 == 0 ? -1 : 1);
            u.push_back((edges[m].time - start) / framesPerClock);
        }
        if (!alternate || u.size() < 3) continue;
        // Least squares of the j-th step's time on lag + j d / 2.
        double mj = 0.0, mu = 0.0;
        for (std::size_t j = 0; j < u.size(); ++j) {
            mj += static_cast<double>(j + 1) / 2.0;
            mu += u[j];
        }
        mj /= static_cast<double>(u.size());
        mu /= static_cast<double>(u.size());
        double sjj = 0.0, sju = 0.0;
        for (std::size_t j = 0; j < u.size(); ++j) {
            const double c = static_cast<double>(j + 1) / 2.0 - mj;
            sjj += c * c;
            sju += c * (u[j] - mu);
        }
        const double d = sju / sjj;
        const double lag = mu - d * mj;
        double worst = 0.0;
        for (std::size_t j = 0; j < u.size(); ++j) {
            worst = std::max(worst, std::abs(u[j] - lag - static_cast<double>(j + 1) / 2.0 * d));
        }
        if (worst * framesPerClock < 0.5) lags.push_back(lag * framesPerClock);
    }
    if (lags.size() < 8) return 0.0;
    std::nth_element(lags.begin(), lags.begin() + static_cast<long>(lags.size() / 2), lags.end());
    return lags[lags.size() / 2];
}

// A step a frame or two before a word's restart runs into the restart's own step (a rise just
// before the speaker goes off), and the two read as one step between them. Where the grid lies
// on the timer's own word, such a step is fitted as two: the restart's near the grid, and the
// word's own where the samples put it, beside the other steps in and near the stretch fitted;
// those farther out, whose slopes' tails reach in, are taken off the samples first.
void splitAtRestarts(std::span<const float> s, std::vector<Edge>& edges, const Grid& grid,
                     double rateHz) {
    constexpr double kMargin = 12.0;
    constexpr double kReach = 24.0;
    // A step this near the stretch shows enough of its slope in it to be timed with the rest.
    constexpr double kSlope = 6.0;
    constexpr std::size_t kMostSteps = 8;
    // How far before the restart, and after it, a merged step's middle may lie, in frames.
    constexpr double kBefore = 3.0, kAfter = 1.0;
    std::optional<ExportStep> shape;
    std::vector<Edge> added;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        Edge& e = edges[i];
        const double restart =
            grid.origin + std::ceil((e.time - kAfter - grid.origin) / grid.word) * grid.word;
        if (restart - e.time > kBefore || e.time - restart > kAfter) continue;
        if (e.fitted) {
            // Nearer than a fit can part them: a step into silence a few clocks after the word's
            // own step, which turns the level the other way and twice as far. The two read as
            // one step of the silence's height, at their centroid, which lies twice as far from
            // the restart as the word's own step.
            const double gap = restart - e.time;
            if (gap < 0.02 || gap >= 0.5) continue;
            // The pair's height is half the word's own steps' (a full swing into silence from
            // one side), which the step before it, of the other sign, shows; a level offset
            // (a recording cut inside its sound) leaves heights alone.
            if (i == 0 || edges[i - 1].sign != -e.sign) continue;
            const auto height = [&](double at) {
                const auto before = clipped(s, at - kMargin, at - kMargin / 2.0);
                const auto after = clipped(s, at + kMargin / 2.0, at + kMargin);
                if (before.empty() || after.empty()) return 0.0;
                return std::accumulate(after.begin(), after.end(), 0.0) /
                           static_cast<double>(after.size()) -
                       std::accumulate(before.begin(), before.end(), 0.0) /
                           static_cast<double>(before.size());
            };
            const double pair = height(e.time) * e.sign;
            const double own = height(edges[i - 1].time) * edges[i - 1].sign;
            if (e.time - edges[i - 1].time < 2.0 * kMargin || !(pair > 0.0) ||
                std::abs(pair / own - 0.5) > 0.1) {
                continue;
            }
            e.time = restart - 0.5 * gap;
            e.crowded = false;
            added.push_back({restart, -e.sign, false, true});
            continue;
        }
        // A pair that the fit can part, half a frame or more apart, has its centroid a frame or
        // more before the restart (the word's step weighs twice the restart's, the other way):
        // a step nearer is the restart's own.
        if (restart - e.time < 0.9) continue;
        const double from = std::min(e.time, restart) - kMargin;
        const double to = std::max(e.time, restart) + kMargin;
        std::vector<double> times = {0.5 * (e.time + restart)};
        std::vector<double> outside;
        // The edges are in order: those near lie next to this one.
        std::size_t low = i, high = i + 1;
        while (low > 0 && edges[low - 1].time >= from - kReach) --low;
        while (high < edges.size() && edges[high].time <= to + kReach) ++high;
        if (high - low > kMostSteps) continue;
        for (std::size_t j = low; j < high; ++j) {
            if (j == i) continue;
            const bool within = edges[j].time >= from - kSlope && edges[j].time <= to + kSlope;
            (within ? times : outside).push_back(edges[j].time);
        }
        // The restart moves too, a little: a grid placed by few votes may be a clock or so off.
        const std::size_t at = times.size();
        times.push_back(restart);
        if (times.size() > kMostSteps) continue;
        if (!shape) shape.emplace(rateHz);
        // The steps farther out, of the heights their own surroundings show, taken off the
        // samples first: their slopes' tails reach in, but their heights the stretch can't tell.
        const auto first = static_cast<long>(std::floor(from));
        const auto last =
            std::min(static_cast<long>(std::ceil(to)), static_cast<long>(s.size()) - 1);
        if (first < 0 || last - first < 8) continue;
        std::vector<float> part(s.begin() + first, s.begin() + last + 1);
        for (double u : outside) {
            const auto below = clipped(s, u - 8.0, u - 4.0);
            const auto above = clipped(s, u + 4.0, u + 8.0);
            if (below.empty() || above.empty()) continue;
            const double height = std::accumulate(above.begin(), above.end(), 0.0) /
                                      static_cast<double>(above.size()) -
                                  std::accumulate(below.begin(), below.end(), 0.0) /
                                      static_cast<double>(below.size());
            for (std::size_t k = 0; k < part.size(); ++k) {
                part[k] -= static_cast<float>(
                    height * shape->at(static_cast<double>(first) + static_cast<double>(k) - u));
            }
        }
        std::vector<double> shifted(times);
        for (double& u : shifted) u -= static_cast<double>(first);
        std::vector<double> heights(times.size(), 0.0);
        if (!fitSteps(part, *shape, shifted, 0, last - first, 0, heights)) continue;
        for (std::size_t k = 0; k < times.size(); ++k) {
            times[k] = shifted[k] + static_cast<double>(first);
        }
        // The word's step must lie apart from the restart: nearer, a pair of steps of about
        // opposite heights explains the samples as well wherever they lie.
        if (std::abs(times[at] - restart) > 0.1 || times[at] - times.front() < 0.5 ||
            std::abs(heights.front()) < 0.1 * std::abs(heights[at])) {
            continue;
        }
        e.time = times.front();
        e.sign = heights.front() > 0.0 ? 1 : -1;
        e.crowded = false;
        e.fitted = true;
        added.push_back({times[at], heights[at] > 0.0 ? 1 : -1, false, true});
    }
    if (added.empty()) return;
    edges.insert(edges.end(), added.begin(), added.end());
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return a.time < b.time; });
}

// Whether the speaker may still be high at `at`: the last step before it rose, or no step comes
// before it (a recording that begins inside a word held high). A level held without steps after
// a fall is the speaker off, wherever the level undone from the DC blocker has it.
bool mayBeHigh(std::span<const Edge> edges, double at) {
    const auto after = std::lower_bound(edges.begin(), edges.end(), at,
                                        [](const Edge& e, double t) { return e.time < t; });
    return after == edges.begin() || std::prev(after)->sign == 1;
}

// What one word reads as.
struct WordRead {
    std::uint16_t divisor = 0;
    Unclear unclear = Unclear::none;
    bool sound = false;    // holds sound: a tone, or something without a clear pitch
    bool decided = false;  // read from its edges or its level: its neighbours don't matter
    double aperiodicity = 1.0;
};

std::uint16_t divisorOfPeriod(double periodFrames, double framesPerClock) {
    const double d = std::round(periodFrames / framesPerClock);
    if (!(d >= 1.0)) return 0;
    return static_cast<std::uint16_t>(
        std::min(d, static_cast<double>(soundbank::kHighestToneDivisor)));
}

// A pure tone too low for one word to show its period by YIN is read by a sinusoid fitted to
// the word alone: it needs no neighbours, and so nothing of where the tone changes.
void readSineWords(std::span<const float> x, double first, double word, double framesPerClock,
                   std::vector<WordRead>& read) {
    std::vector<double> sineRms(read.size(), 0.0), residual(read.size(), 0.0);
    for (std::size_t k = 0; k < read.size(); ++k) {
        WordRead& w = read[k];
        if (w.decided || !w.sound) continue;
        const double start = first + static_cast<double>(k) * word;
        const auto frames = clipped(x, start + 0.03 * word, start + 0.98 * word);
        const auto fit = fitSine(frames);
        // A period far past the word would fit the DC blocker's decay after a tone's end with
        // what rings in it (a decay alone gives no period at all).
        if (!fit || fit->residual > kSineResidual || fit->periodFrames > kSineLongestShare * word) {
            continue;
        }
        w.divisor = divisorOfPeriod(fit->periodFrames, framesPerClock);
        w.decided = w.divisor != 0;
        w.aperiodicity = 0.0;
        w.unclear = Unclear::none;
        if (w.decided) {
            sineRms[k] = rms(frames);
            residual[k] = fit->residual;
        }
    }
    // A run of words whose own fits agree is one tone where one sinusoid fits the run as
    // closely as each word fits alone: read over the run, the tone is told far more finely
    // under noise. Two tones a little apart fit one sinusoid clearly worse.
    for (std::size_t a = 0; a < read.size();) {
        std::size_t b = a + 1;
        auto periodOf = [&](std::size_t k) {
            return static_cast<double>(read[k].divisor) * framesPerClock;
        };
        if (sineRms[a] > 0.0) {
            while (b < read.size() && b - a < kSineRunWords && sineRms[b] > 0.0 &&
                   std::abs(periodOf(b) / periodOf(b - 1) - 1.0) < kSineRunStray) {
                ++b;
            }
        }
        if (b - a >= 2) {
            const double start = first + static_cast<double>(a) * word;
            const auto frames =
                clipped(x, start + 0.03 * word, start + (static_cast<double>(b - a) - 0.02) * word);
            double alone = 0.0;
            for (std::size_t k = a; k < b; ++k) alone += residual[k];
            alone /= static_cast<double>(b - a);
            const auto run = fitSine(frames, periodOf(a));
            if (run && run->residual <= kSineRunLoss * alone + kSineRunFloor) {
                for (std::size_t k = a; k < b; ++k) {
                    read[k].divisor = divisorOfPeriod(run->periodFrames, framesPerClock);
                }
            }
        }
        a = b;
    }
    // Beside a pure tone, a word read as the speaker's level held high is no speaker's: undoing
    // the DC blocker left an offset of the sine's in the level, and noise or a filter's ringing
    // moved it. Where its audio is far below the tone's, it is silence, and so in turn are the
    // held words next to it.
    auto heldQuiet = [&](std::size_t k, double toneRms) {
        const WordRead& w = read[k];
        if (sineRms[k] > 0.0 || !w.decided || w.divisor <= soundbank::kWordClocks) {
            return false;
        }
        const double start = first + static_cast<double>(k) * word;
        return rms(clipped(x, start, start + 0.9 * word)) < kBesideSineShare * toneRms;
    };
    for (std::size_t k = 0; k < read.size(); ++k) {
        if (sineRms[k] <= 0.0) continue;
        for (std::size_t j = k + 1; j < read.size() && heldQuiet(j, sineRms[k]); ++j) {
            read[j] = WordRead{};
            read[j].decided = true;
        }
        for (std::size_t j = k; j > 0 && heldQuiet(j - 1, sineRms[k]); --j) {
            read[j - 1] = WordRead{};
            read[j - 1].decided = true;
        }
    }
}

// The recording at a low rate, made only around the words still undecided and the neighbours
// their windows reach; elsewhere it is left silent, and no window looks there. A high tone that
// every word decides on its own then costs no filtering at all.
std::vector<float> slowWhereNeeded(std::span<const float> x, int factor, double first, double word,
                                   std::span<const WordRead> read) {
    std::vector<float> slow(
        (x.size() + static_cast<std::size_t>(factor) - 1) / static_cast<std::size_t>(factor), 0.0f);
    // A window spans at most four words: it reaches three words past an undecided one.
    constexpr std::size_t kReach = 4;
    std::vector<bool> wanted(read.size(), false);
    for (std::size_t k = 0; k < read.size(); ++k) {
        if (read[k].decided) continue;
        for (std::size_t j = k > kReach ? k - kReach : 0; j < std::min(read.size(), k + kReach + 1);
             ++j) {
            wanted[j] = true;
        }
    }
    // Room on each side for the filter's taps, and the frames it reads there.
    const long margin = static_cast<long>(kSlowHalfTaps + 1) * factor;
    const auto size = static_cast<long>(x.size());
    std::size_t k = 0;
    while (k < read.size()) {
        if (!wanted[k]) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < read.size() && wanted[end]) ++end;
        long from = static_cast<long>(std::floor(first + static_cast<double>(k) * word)) - margin;
        from = std::max(0L, from - from % factor);
        const long to = std::min(
            size, static_cast<long>(std::ceil(first + static_cast<double>(end) * word)) + margin);
        if (to > from) {
            const auto part = decimated(
                x.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
                factor, kSlowHalfTaps);
            // Near the part's own ends the filter lacks the frames beyond: those are left out,
            // unless the part ends where the recording does.
            const long skip = kSlowHalfTaps + 1;
            const long keepFrom = from == 0 ? 0 : skip;
            const long keepTo = static_cast<long>(part.size()) - (to == size ? 0 : skip);
            for (long j = keepFrom; j < keepTo; ++j) {
                const auto at = static_cast<std::size_t>(from / factor + j);
                if (at < slow.size()) slow[at] = part[static_cast<std::size_t>(j)];
            }
        }
        k = end;
    }
    return slow;
}

}  // namespace

double lowestOneWordHz() {
    return 1.0 / (kOneWordPeriodShare * soundbank::kWordSeconds);
}

Reading readWords(std::span<const float> recording, int recordingRateHz,
                  const ReadOptions& options) {
    Reading reading;
    // Not-finite samples are silence; the rest is read at up to about 48 kHz.
    std::vector<float> clean(recording.begin(), recording.end());
    for (float& v : clean) {
        if (!std::isfinite(v)) v = 0.0f;
        v = std::clamp(v, -1e6f, 1e6f);
    }
    double rateHz = recordingRateHz;
    std::vector<float> x;
    if (recordingRateHz > kDecimateAboveHz) {
        const int factor = recordingRateHz / kReadingRateHz;
        x = decimated(clean, factor);
        rateHz = static_cast<double>(recordingRateHz) / factor;
    } else {
        x = std::move(clean);
    }
    const double nominalWord = wordFrames(rateHz);
    if (x.size() < 8) return reading;

    const std::vector<float> s = speakerLevel(x, rateHz);
    // The tones' level: the loud end of the words' median levels, which noise hardly moves; and
    // the noise, from the median change from frame to frame.
    std::vector<float> peaks, medians, changes;
    for (double at = 0; at < static_cast<double>(s.size()); at += nominalWord) {
        auto part = clipped(s, at, at + nominalWord);
        std::vector<float> magnitudes;
        for (float v : part) magnitudes.push_back(std::abs(v));
        if (magnitudes.empty()) continue;
        for (std::size_t n = 1; n < part.size(); n += 3)
            changes.push_back(std::abs(part[n] - part[n - 1]));
        peaks.push_back(*std::max_element(magnitudes.begin(), magnitudes.end()));
        std::nth_element(magnitudes.begin(), magnitudes.begin() + magnitudes.size() / 2,
                         magnitudes.end());
        medians.push_back(magnitudes[magnitudes.size() / 2]);
    }
    if (peaks.empty()) return reading;
    const float loudest = *std::max_element(peaks.begin(), peaks.end());
    if (!(loudest > 0.0f)) return reading;
    std::vector<float> sounding;
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        if (peaks[k] > 0.01f * loudest) sounding.push_back(medians[k]);
    }
    std::sort(sounding.begin(), sounding.end());
    const double level =
        std::max(static_cast<double>(sounding[sounding.size() * 9 / 10]), 0.05 * loudest);
    std::nth_element(changes.begin(), changes.begin() + changes.size() / 2, changes.end());
    const double noise =
        changes.empty() ? 0.0 : changes[changes.size() / 2] / 0.6745 / std::sqrt(2.0);
    // Where noise is low, a step is timed over a wide span; in noise, over a short one, and held
    // to its place more loosely.
    const bool clear = noise < 0.003 * level;
    const int half = stepHalfSpan(rateHz);
    const double timingNoise = noise * std::pow(half, 1.5) / level;

    std::vector<Edge> edges = retimed(s, findEdges(s, rateHz, 0.5 * level, clear), rateHz, clear);
    if (clear) fitStepTimes(s, edges, rateHz);
    const double delay = exportLowPassDelay(static_cast<int>(rateHz));

    // An export's layout: its length is the lead-in, a whole number of words and the tail.
    const auto recordingFrames = static_cast<long>(recording.size());
    const long tail = static_cast<long>(recordingRateHz) * kExportTailMs / 1000;
    const long layoutWords = [&]() -> long {
        const double exportWord = wordFrames(recordingRateHz);
        const auto n = std::lround(
            static_cast<double>(recordingFrames - kExportLeadInFrames - tail) / exportWord);
        const auto frames =
            kExportLeadInFrames + tail +
            static_cast<long>(std::ceil(static_cast<double>(n) * soundbank::kWordClocks *
                                        recordingRateHz / soundbank::kTimerHz));
        return n > 0 && frames == recordingFrames ? n : 0;
    }();
    const double scale = rateHz / recordingRateHz;
    std::optional<double> layoutOrigin;
    if (layoutWords > 0) {
        layoutOrigin = kExportLeadInFrames * scale + delay;
        // Only a lag clearly more than an export's timing shows moves it.
        const double lag = stepLag(edges, *layoutOrigin, nominalWord, stepHalfSpan(rateHz));
        if (std::abs(lag) > 0.5 && std::abs(lag) < 0.05 * nominalWord) *layoutOrigin += lag;
    }

    // Restarts where steps crowd: an export's layout places its grid already.
    const std::vector<double> breaks = [&] {
        if (layoutWords > 0 || options.offsetMs) return std::vector<double>{};
        double peak = 0.0;
        for (float v : x) peak = std::max(peak, static_cast<double>(std::abs(v)));
        return breakVotes(x, nominalWord, peak * std::pow(10.0, kSilenceDb / 20.0));
    }();
    // Where the sound begins. A recording that begins inside it may have been cut anywhere:
    // there, one word that reads as a restarted square wave is enough to place the grid by.
    const std::size_t onset = [&] {
        std::size_t n = 0;
        while (n < x.size() && std::abs(x[n]) < 0.05f * loudest) ++n;
        return n;
    }();
    const int fewest = onset == 0 ? 1 : 2;
    Grid grid{0.0, nominalWord};
    if (options.offsetMs) {
        grid.origin = *options.offsetMs * rateHz / 1000.0 + delay;
    } else if (auto found = findGrid(s, edges, breaks, nominalWord, stepHalfSpan(rateHz),
                                     layoutOrigin, fewest)) {
        grid = *found;
    } else if (auto tones = toneGrid(x, nominalWord, layoutOrigin)) {
        grid = *tones;
    } else if (layoutOrigin && !clear) {
        // An export's layout places its words, where noise before its sound hides the onset.
        grid.origin = *layoutOrigin;
    } else {
        // No square wave to go by: words begin where the sound does, at the middle of its
        // first step where it starts with an export's step (a restart out of silence).
        grid.origin = static_cast<double>(onset);
        if (!edges.empty() && edges.front().sign == 1 && edges.front().fitted &&
            std::abs(edges.front().time - grid.origin) < 2.0 * half) {
            grid.origin = edges.front().time;
        }
    }
    // A short capture whose clock is off: its word's length from the line through its votes.
    if (!options.offsetMs && layoutWords == 0 && grid.word == nominalWord) {
        std::vector<double> votes = gridVotes(edges, nominalWord);
        votes.insert(votes.end(), breaks.begin(), breaks.end());
        std::sort(votes.begin(), votes.end());
        if (auto line = lineOfMostVotes(votes, nominalWord, grid)) grid = *line;
    }
    // Votes on the grid's timer give its origin to a fraction of a clock. A capture's votes,
    // timed on its own clock, gather less closely: its origin, the mean of votes on the grid and
    // a clock after it, lies within a clock after the true one, so only a move back by less than
    // that is taken (a move of a whole clock is a gathering that isn't there).
    bool onClocks = false;
    if (!options.offsetMs) {
        auto origin = latticeOrigin(edges, grid);
        if (origin && grid.word != nominalWord) {
            constexpr double kFurthest = 0.8;
            const double back = (grid.origin - *origin) / (grid.word / soundbank::kWordClocks);
            if (!(back >= 0.0 && back < kFurthest)) origin.reset();
        }
        if (origin) {
            grid.origin = *origin;
            onClocks = true;
        }
    }
    if (clear && grid.word == nominalWord) splitAtRestarts(s, edges, grid, rateHz);
    const double framesPerClock = grid.word / soundbank::kWordClocks;
    reading.rateRatio = nominalWord / grid.word;

    // The first whole or partial word: at least a quarter of it inside the recording.
    const double total = static_cast<double>(x.size());
    double first = grid.origin - std::floor(grid.origin / grid.word) * grid.word;
    if (first > 0.75 * grid.word) first -= grid.word;
    if (options.offsetMs) first = grid.origin;
    std::size_t cells = 0;
    while (first + static_cast<double>(cells) * grid.word + 0.25 * grid.word < total) ++cells;

    const double wordLevel = [&] {
        std::vector<double> levels;
        for (std::size_t k = 0; k < cells; ++k) {
            const double a = first + static_cast<double>(k) * grid.word;
            levels.push_back(rms(clipped(x, a, a + grid.word)));
        }
        std::sort(levels.begin(), levels.end());
        if (levels.empty()) return 0.0;
        // Among the words within 20 dB of the loudest: a sound of a word or two is not judged by
        // the ringing of its tail.
        const auto loud = std::lower_bound(levels.begin(), levels.end(), 0.1 * levels.back());
        const auto count = static_cast<std::size_t>(levels.end() - loud);
        return *(loud + static_cast<long>(count * 9 / 10));
    }();
    const double silent = wordLevel * std::pow(10.0, kSilenceDb / 20.0);
    const double quiet = wordLevel * std::pow(10.0, kQuietDb / 20.0);

    // The lean of falls and rises against the grid, from the words whose steps tell their
    // divisor by their spacing alone: it decides the parity of an odd divisor where a word holds
    // just one fall and one rise.
    Lean lean;
    bool leaning = false;
    // Each such word's sums, in the order of the words.
    struct WordLean {
        std::size_t k;
        double fallSum = 0.0, riseSum = 0.0;
        int falls = 0, rises = 0;
    };
    std::vector<WordLean> wordLeans;
    {
        double fallSum = 0.0, riseSum = 0.0;
        int falls = 0, rises = 0;
        std::size_t cursor = 0;
        for (std::size_t k = 0; k < cells; ++k) {
            const double start = first + static_cast<double>(k) * grid.word;
            const auto steps = wordSteps(edges, cursor, start, start + grid.word, half);
            if (!steps || steps->size() < 3 || start < 0.0) continue;
            const auto fit = fitEdges(*steps, start, framesPerClock);
            if (!fit || fit->worst * framesPerClock > 0.3) continue;
            WordLean here{k};
            for (std::size_t j = 1; j <= steps->size(); ++j) {
                const double off =
                    ((*steps)[j - 1].time - start) / framesPerClock - stepOffset(j, fit->divisor);
                if ((*steps)[j - 1].sign == 1) {
                    riseSum += off;
                    ++rises;
                    here.riseSum += off;
                    ++here.rises;
                } else {
                    fallSum += off;
                    ++falls;
                    here.fallSum += off;
                    ++here.falls;
                }
            }
            wordLeans.push_back(here);
        }
        // A grid on the clocks leans neither way: what a lean would take off there is the
        // error of steps that crowd a restart.
        if (falls >= 20 && rises >= 20 && !onClocks) {
            lean = {fallSum / falls, riseSum / rises};
            leaning = true;
        }
    }
    // A capture's grid, fitted to votes that lean with the tone's pitch, may tilt by a clock
    // over a long sound, and its steps' lean with it: there each word takes the lean of the
    // nearest words that show enough steps.
    const bool localLean = leaning && grid.word != nominalWord;
    std::size_t nearLean = 0;
    auto leanAt = [&](std::size_t k) {
        if (!localLean) return lean;
        while (nearLean + 1 < wordLeans.size() && wordLeans[nearLean + 1].k <= k) ++nearLean;
        // Outwards from the nearest words on either side.
        std::size_t below = nearLean + 1, above = nearLean + 1;
        double fallSum = 0.0, riseSum = 0.0;
        int falls = 0, rises = 0;
        while (falls < 20 || rises < 20) {
            const bool down = below > 0;
            const bool up = above < wordLeans.size();
            if (!down && !up) return lean;
            const bool takeBelow =
                down && (!up || k - std::min(k, wordLeans[below - 1].k) <= wordLeans[above].k - k);
            const WordLean& w = takeBelow ? wordLeans[--below] : wordLeans[above++];
            fallSum += w.fallSum;
            riseSum += w.riseSum;
            falls += w.falls;
            rises += w.rises;
        }
        return Lean{fallSum / falls, riseSum / rises};
    };

    std::vector<WordRead> read(cells);
    std::size_t e = 0;
    for (std::size_t k = 0; k < cells; ++k) {
        WordRead& w = read[k];
        const double start = first + static_cast<double>(k) * grid.word;
        const double end = start + grid.word;
        const auto whole = clipped(x, start, end);
        const double wordRms = rms(whole);
        const auto interior = clipped(s, start + half + 1, end - 1);
        // After a word held high, the speaker's level may stay high for many more words: the DC
        // blocker has taken the recording itself to silence, but the level undone still shows it.
        const bool afterHeld = k > 0 && read[k - 1].divisor == kLongestTold;
        // A word still but for its last few frames is silence too: the next word's restart
        // reaches into them through the export's low-pass, or through a grid a frame early.
        const bool stillBefore = rms(clipped(x, start, end - 2.0 * half)) <= silent;
        if (whole.size() < 8 || ((wordRms <= silent || stillBefore) && !afterHeld)) {
            w.decided = true;
            continue;
        }
        const auto steps = wordSteps(edges, e, start, end, half);
        const bool startInside = start >= 0.0 && end <= total;
        if (steps && !steps->empty() && startInside) {
            if (auto fit = fitEdges(*steps, start, framesPerClock, leanAt(k))) {
                const double tolerance =
                    0.75 + 4.0 * timingNoise + 0.004 * (steps->back().time - start);
                // Exact where the steps lie where the grid says; else from their spacing.
                double d = fit->divisor;
                if (fit->worst * framesPerClock > 0.3 && fit->spaced > 0.0 &&
                    std::abs(fit->spaced - d) > std::max(3.0, 0.003 * d)) {
                    d = std::round(fit->spaced);
                }
                // One fall and no rise: the rise must lie past the word's end.
                if (steps->size() == 1 && d * framesPerClock < grid.word - 3.0 * half) d = 0.0;
                if (fit->worst * framesPerClock < tolerance && d > 0.0 &&
                    flatBetweenSteps(s, *steps, start, end, half)) {
                    w.divisor = static_cast<std::uint16_t>(std::min(d, 65534.0));
                    w.sound = w.decided = true;
                    w.aperiodicity = 0.0;
                    continue;
                }
            }
        }
        // Held high until one fall just before the end, which crowds the next word's restart:
        // a half period of nearly a word, told to within a frame or so.
        if (steps && steps->empty() && startInside) {
            std::size_t m = e;
            while (m < edges.size() && edges[m].time < start + 0.5) ++m;
            // The restart itself, a little late through a filter.
            if (m < edges.size() && edges[m].sign == 1 && edges[m].time < start + 2.0 * half) ++m;
            const auto before = clipped(s, start + half + 1, end - 4.0 * half);
            if (m < edges.size() && edges[m].sign == -1 && edges[m].time < end - 0.5 &&
                edges[m].time > end - 3.0 * half && !before.empty() &&
                *std::min_element(before.begin(), before.end()) > 0.2 * level) {
                const double d = 2.0 * std::round((edges[m].time - start) / framesPerClock);
                w.divisor = static_cast<std::uint16_t>(std::clamp(d, 8194.0, 16382.0));
                w.sound = w.decided = true;
                w.aperiodicity = 0.0;
                continue;
            }
        }
        double spread = 0.0;
        if (!interior.empty()) {
            const auto [low, high] = std::minmax_element(interior.begin(), interior.end());
            // Held high all through: a half period longer than the word.
            if (steps && steps->empty() && *low > 0.2 * level && *high < 1.5 * level &&
                mayBeHigh(edges, start + 2.0 * half)) {
                w.divisor = kLongestTold;
                w.sound = w.decided = true;
                w.aperiodicity = 0.0;
                continue;
            }
            const double mean = std::accumulate(interior.begin(), interior.end(), 0.0) /
                                static_cast<double>(interior.size());
            for (float v : interior) spread += (v - mean) * (v - mean);
            spread = std::sqrt(spread / static_cast<double>(interior.size()));
        }
        // The speaker's level standing still is silence, however the DC blocker rings after it.
        if (std::min(spread, wordRms) <= silent) {
            w.decided = true;
            continue;
        }
        w.sound = true;
        // Periodicity within the word.
        const auto frames = clipped(x, start + 0.03 * grid.word, end - 0.02 * grid.word);
        // A high tone whose crossings fall evenly is read from them, checked by the difference
        // at its lag: a clear period, not an evenness that noise happened to give.
        if (auto p = crossingPeriod(frames); p && *p < 0.1 * grid.word) {
            // The multiple of the period, up to eight, that lies nearest a whole lag.
            double bestMultiple = 1.0;
            for (double m = 1.0; m <= 8.0 && m * *p < 0.5 * static_cast<double>(frames.size());
                 ++m) {
                const double off = std::abs(m * *p - std::round(m * *p));
                if (off < std::abs(bestMultiple * *p - std::round(bestMultiple * *p))) {
                    bestMultiple = m;
                }
            }
            const auto lag = static_cast<std::size_t>(std::lround(bestMultiple * *p));
            const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) /
                                static_cast<double>(frames.size());
            double variance = 0.0;
            for (float v : frames) variance += (v - mean) * (v - mean);
            variance /= static_cast<double>(frames.size());
            const double near = difference(frames, lag);
            if (variance > 0.0 && near < 0.2 * variance) {
                w.divisor = divisorOfPeriod(*p, framesPerClock);
                w.decided = w.divisor != 0;
                w.aperiodicity = 0.0;
                if (w.decided) continue;
            }
        }
        std::optional<Period> period;
        if (frames.size() > 16) {
            if (auto p = periodFrames(frames)) {
                period = Period{*p, 0.0};
            }
            const auto maxLag =
                static_cast<std::size_t>(kOneWordPeriodShare * static_cast<double>(frames.size()));
            if (auto y = yinPeriod(frames, maxLag)) {
                if (period) {
                    period->aperiodicity = y->aperiodicity;
                } else if (y->frames > 0.0 && y->aperiodicity <= kMaxAperiodicity) {
                    period = *y;
                } else {
                    w.aperiodicity = y->aperiodicity;
                }
            }
        }
        // A high tone far below what the words around it leave ringing in this one (a low-pass
        // cuts it by tens of dB): its changes from frame to frame stand above that.
        if (!period && frames.size() > 16) {
            std::vector<float> change(frames.size() - 1);
            for (std::size_t n = 0; n + 1 < frames.size(); ++n)
                change[n] = frames[n + 1] - frames[n];
            if (auto y = yinPeriod(change, static_cast<std::size_t>(0.1 * grid.word));
                y && y->frames > 0.0 && y->aperiodicity <= kMaxAperiodicity) {
                period = *y;
            }
        }
        if (period && period->frames > 0.0) {
            w.divisor = divisorOfPeriod(period->frames, framesPerClock);
            w.aperiodicity = period->aperiodicity;
            // A long period is told better over several words.
            w.decided = period->frames < 0.3 * grid.word && w.divisor != 0;
        }
        if (w.divisor == 0) {
            w.unclear = wordRms < quiet ? Unclear::tooQuiet : Unclear::severalVoices;
        }
    }

    readSineWords(x, first, grid.word, framesPerClock, read);

    // Several words at once, at a low rate, for the words that their own audio leaves unclear or
    // holding a long period: the window of two to four words around each that shows one period
    // most clearly.
    {
        const int factor = std::max(1, static_cast<int>(std::lround(rateHz / kSlowRateHz)));
        // Made only when some word needs it.
        const bool needed =
            std::any_of(read.begin(), read.end(), [](const WordRead& w) { return !w.decided; });
        const std::vector<float> slow = !needed ? std::vector<float>{}
                                        : factor > 1
                                            ? slowWhereNeeded(x, factor, first, grid.word, read)
                                            : x;
        const double slowWord = grid.word / factor;
        const double slowFirst = first / factor;
        struct Window {
            std::size_t from = 0, count = 0;
            Period period;
        };
        auto windowAt = [&](std::size_t from, std::size_t count) -> std::optional<Period> {
            for (std::size_t k = from; k < from + count; ++k) {
                if (k >= cells || !read[k].sound || read[k].unclear == Unclear::tooQuiet) {
                    return std::nullopt;
                }
                if (read[k].decided && read[k].divisor != 0) return std::nullopt;
            }
            const double a = slowFirst + static_cast<double>(from) * slowWord;
            const auto part = clipped(slow, a + 0.03 * slowWord,
                                      a + static_cast<double>(count) * slowWord - 0.02 * slowWord);
            if (part.size() < 16) return std::nullopt;
            return yinPeriod(part,
                             static_cast<std::size_t>(0.6 * static_cast<double>(part.size())));
        };
        std::vector<std::optional<Period>> best(cells);
        std::vector<std::size_t> bestCount(cells, 0);
        for (std::size_t count = 2; count <= 4; ++count) {
            for (std::size_t from = 0; from + count <= cells; ++from) {
                bool wanted = false;
                for (std::size_t k = from; k < from + count; ++k)
                    wanted = wanted || !read[k].decided;
                if (!wanted) continue;
                auto p = windowAt(from, count);
                if (!p || p->frames <= 0.0 || p->aperiodicity > kMaxAperiodicity) continue;
                for (std::size_t k = from; k < from + count; ++k) {
                    if (!best[k] || p->aperiodicity < best[k]->aperiodicity - 0.02 ||
                        (p->aperiodicity < best[k]->aperiodicity + 0.02 && count > bestCount[k])) {
                        best[k] = p;
                        bestCount[k] = count;
                    }
                }
            }
        }
        for (std::size_t k = 0; k < cells; ++k) {
            WordRead& w = read[k];
            if (w.decided || !best[k]) {
                if (!w.decided && w.divisor == 0 && w.unclear == Unclear::severalVoices) {
                    // Loud, without a period in one word and none shared with its neighbours.
                    const auto whole = clipped(x, first + static_cast<double>(k) * grid.word,
                                               first + static_cast<double>(k + 1) * grid.word);
                    int crossings = 0;
                    const double mean = std::accumulate(whole.begin(), whole.end(), 0.0) /
                                        static_cast<double>(std::max<std::size_t>(whole.size(), 1));
                    for (std::size_t n = 1; n < whole.size(); ++n) {
                        if ((whole[n - 1] - mean < 0) != (whole[n] - mean < 0)) ++crossings;
                    }
                    if (crossings <= 4 && w.aperiodicity < 0.6) w.unclear = Unclear::tooLow;
                }
                continue;
            }
            if (w.divisor == 0 || best[k]->aperiodicity < w.aperiodicity) {
                w.divisor = divisorOfPeriod(best[k]->frames * factor, framesPerClock);
                if (w.divisor != 0) w.unclear = Unclear::none;
            }
        }
    }

    // Which words make the sound: an export's whole layout, or the first tone to the last.
    const double delayMs = delay / rateHz * 1000.0;
    std::size_t from = 0, to = cells;
    const double leadIn = (first - delay) / scale;
    const bool onLeadIn =
        std::abs(leadIn - kExportLeadInFrames) < 1.5 && std::abs(reading.rateRatio - 1.0) < 1e-4;
    if (layoutWords > 0 && onLeadIn) {
        reading.wholeLayout = true;
        to = std::min<std::size_t>(cells, static_cast<std::size_t>(layoutWords));
    } else {
        while (from < cells && read[from].divisor == 0) ++from;
        while (to > from && read[to - 1].divisor == 0) --to;
    }
    for (std::size_t k = from; k < to; ++k) {
        reading.words.push_back(read[k].divisor);
        reading.unclear.push_back(read[k].divisor == 0 && read[k].sound ? read[k].unclear
                                                                        : Unclear::none);
    }
    // Where the sound was found: the layout's words might be padded past the audio's end.
    while (reading.wholeLayout && reading.words.size() < static_cast<std::size_t>(layoutWords)) {
        reading.words.push_back(0);
        reading.unclear.push_back(Unclear::none);
    }
    reading.firstWordMs =
        (first + static_cast<double>(from) * grid.word) / rateHz * 1000.0 - delayMs;
    return reading;
}

}  // namespace tonebank::analysis
