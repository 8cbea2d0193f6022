#include "analysis/step_shape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tonebank::analysis {
namespace {

// How far a step's shape is measured either side of its middle at 44.1 kHz, in frames: a 4 kHz
// low-pass of the fourth order has rung down to a few percent by then.
constexpr double kReachFrames = 14.0;
// Steps to measure the shape from: fewer leave noise in it; more add time, not precision.
constexpr std::size_t kFewestSteps = 12;
constexpr std::size_t kMostSteps = 400;
// A step is fitted within this many frames of where its slope put it, at this spacing first.
constexpr double kSearchFrames = 2.0;
constexpr double kCoarseSpacing = 0.5;
constexpr double kFineSpacing = 0.125;
constexpr std::size_t kFineSteps = 3;

// Catmull-Rom through the samples around `at`: smooth enough for a band-limited level, and exact
// at the samples themselves.
double interpolate(std::span<const float> x, double at) {
    const auto size = static_cast<long>(x.size());
    const double base = std::floor(at);
    const double f = at - base;
    const auto i = static_cast<long>(base);
    auto v = [&](long n) {
        return static_cast<double>(x[static_cast<std::size_t>(std::clamp(n, 0L, size - 1))]);
    };
    const double p0 = v(i - 1), p1 = v(i), p2 = v(i + 1), p3 = v(i + 2);
    return p1 + 0.5 * f *
                    (p2 - p0 +
                     f * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 + f * (3.0 * (p1 - p2) + p3 - p0)));
}

int reachFrames(double rateHz) {
    return std::max(6, static_cast<int>(std::lround(kReachFrames * rateHz / 44100.0)));
}

// a / b rounded down, for b > 0.
long floorDivided(long a, long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

double mean(std::span<const double> x) {
    double sum = 0.0;
    for (double v : x) sum += v;
    return x.empty() ? 0.0 : sum / static_cast<double>(x.size());
}

}  // namespace

StepShape StepShape::lowPass(double cornerHz, double q, double rateHz) {
    const int reach = reachFrames(rateHz);
    // The filter's equation x'' = w^2 (1 - x) - (w / q) x', stepped by Runge-Kutta at a
    // sixty-fourth of a frame from the step at 0, each frame the mean over it.
    constexpr int kSubsteps = 64;
    const double w = 2.0 * std::numbers::pi * cornerHz / rateHz;  // per frame
    const double dt = 1.0 / kSubsteps;
    auto slope = [&](double x, double v) { return w * w * (1.0 - x) - w / q * v; };
    const auto frames = static_cast<std::size_t>(2 * reach + 1);
    std::vector<float> response(frames + 1, 0.0f);
    double x = 0.0, v = 0.0;
    for (std::size_t n = reach; n <= frames; ++n) {
        double sum = 0.0;
        for (int k = 0; k < kSubsteps; ++k) {
            const double k1x = v, k1v = slope(x, v);
            const double k2x = v + 0.5 * dt * k1v, k2v = slope(x + 0.5 * dt * k1x, k2x);
            const double k3x = v + 0.5 * dt * k2v, k3v = slope(x + 0.5 * dt * k2x, k3x);
            const double k4x = v + dt * k3v, k4v = slope(x + dt * k3x, k4x);
            x += dt / 6.0 * (k1x + 2.0 * k2x + 2.0 * k3x + k4x);
            v += dt / 6.0 * (k1v + 2.0 * k2v + 2.0 * k3v + k4v);
            sum += x;
        }
        response[n] = static_cast<float>(sum / kSubsteps);
    }
    // Its middle at the centroid of its slope, as a measured shape's.
    double mass = 0.0, moment = 0.0;
    for (std::size_t n = 1; n <= frames; ++n) {
        const double rise = static_cast<double>(response[n]) - response[n - 1];
        mass += rise;
        moment += rise * (static_cast<double>(n) - 0.5);
    }
    const double centre = moment / mass;
    std::vector<double> samples(frames);
    for (std::size_t j = 0; j < frames; ++j) {
        samples[j] = interpolate(response, centre + static_cast<double>(j) - reach);
    }
    return StepShape(std::move(samples), reach, 1.0);
}

std::optional<StepShape> StepShape::measure(std::span<const float> level,
                                            std::span<const Step> steps, double rateHz) {
    const int reach = reachFrames(rateHz);
    const double room = 2.0 * reach + 2.0;
    // The steps clear of their neighbours and of the recording's ends, spread over it.
    std::vector<Step> clear;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double t = steps[i].time;
        if (t < reach + 2 || t > static_cast<double>(level.size()) - reach - 3) continue;
        if (i > 0 && t - steps[i - 1].time < room) continue;
        if (i + 1 < steps.size() && steps[i + 1].time - t < room) continue;
        clear.push_back(steps[i]);
    }
    if (clear.size() < kFewestSteps) return std::nullopt;
    if (clear.size() > kMostSteps) {
        std::vector<Step> spread;
        for (std::size_t k = 0; k < kMostSteps; ++k)
            spread.push_back(clear[k * clear.size() / kMostSteps]);
        clear = std::move(spread);
    }
    const auto width = static_cast<std::size_t>(2 * reach + 1);
    const int quarter = std::max(2, reach / 2);
    std::optional<StepShape> shape;
    // Each round averages the steps as timed so far, then times them again against the average.
    for (int round = 0; round < 3; ++round) {
        std::vector<double> sum(width, 0.0);
        std::vector<double> heights;
        std::vector<std::vector<double>> cuts;
        for (const Step& step : clear) {
            std::vector<double> cut(width);
            for (std::size_t j = 0; j < width; ++j) {
                cut[j] = step.sign * interpolate(level, step.time + static_cast<double>(j) - reach);
            }
            const double before = mean(std::span(cut).first(static_cast<std::size_t>(quarter)));
            const double after = mean(std::span(cut).last(static_cast<std::size_t>(quarter)));
            for (double& v : cut) v -= before;
            heights.push_back(after - before);
            cuts.push_back(std::move(cut));
        }
        std::vector<double> sorted = heights;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                         sorted.end());
        const double typical = sorted[sorted.size() / 2];
        if (!(typical > 0.0)) return std::nullopt;
        std::size_t used = 0;
        for (std::size_t k = 0; k < cuts.size(); ++k) {
            // A step far from the others' height is some other sound.
            if (std::abs(heights[k] - typical) > 0.5 * typical) continue;
            for (std::size_t j = 0; j < width; ++j) sum[j] += cuts[k][j] / heights[k];
            ++used;
        }
        if (used < kFewestSteps) return std::nullopt;
        for (double& v : sum) v /= static_cast<double>(used);
        // The middle at the centroid of the slope.
        double mass = 0.0, moment = 0.0;
        for (std::size_t j = 1; j < width; ++j) {
            const double slope = sum[j] - sum[j - 1];
            mass += slope;
            moment += slope * (static_cast<double>(j) - 0.5 - reach);
        }
        const double centre = mass > 0.0 ? moment / mass : 0.0;
        std::vector<float> raw(sum.begin(), sum.end());
        std::vector<double> centred(width);
        for (std::size_t j = 0; j < width; ++j) {
            centred[j] = interpolate(raw, static_cast<double>(j) + centre);
        }
        shape = StepShape(std::move(centred), reach, typical);
        if (round == 2) break;
        for (Step& step : clear) {
            const double t = step.time + centre;
            step.time = shape->fit(level, t, step.sign, t - reach, t + reach).time;
        }
    }
    return shape;
}

StepShape::StepShape(std::vector<double> samples, int reach, double height)
    : reach_(reach), height_(height) {
    const std::vector<float> points(samples.begin(), samples.end());
    const auto last = static_cast<int>(samples.size() - 1) * kTableSteps;
    for (int k = 0; k <= last; ++k) {
        table_.push_back(interpolate(points, static_cast<double>(k) / kTableSteps));
    }
}

double StepShape::at(double offset) const {
    const double x = (offset + reach_) * kTableSteps;
    if (x <= 0.0) return table_.front();
    const double last = static_cast<double>(table_.size() - 1);
    if (x >= last) return table_.back();
    const auto i = static_cast<std::size_t>(x);
    const double f = x - static_cast<double>(i);
    return table_[i] + f * (table_[i + 1] - table_[i]);
}

double StepShape::overshoot() const {
    const double peak = *std::max_element(table_.begin(), table_.end());
    const double dip = *std::min_element(table_.begin(), table_.end());
    return std::max(peak - 1.0, -dip);
}

double StepShape::riseFrames() const {
    auto crossing = [&](double share) {
        std::size_t k = 0;
        while (k + 1 < table_.size() && table_[k] < share) ++k;
        return static_cast<double>(k) / kTableSteps;
    };
    return crossing(0.9) - crossing(0.1);
}

StepShape::Fit StepShape::fit(std::span<const float> level, double guess, int sign, double from,
                              double to) const {
    const auto first = static_cast<long>(std::max(std::ceil(from), 0.0));
    const auto last =
        static_cast<long>(std::min(std::floor(to), static_cast<double>(level.size()) - 1.0));
    if (last - first < 4) return {guess, 0.0};
    double ss = 0.0;
    const auto n = static_cast<double>(last - first + 1);
    for (long m = first; m <= last; ++m) ss += level[static_cast<std::size_t>(m)];
    // The frames lie a whole frame apart, so the shape is read at one fraction between its
    // table's entries throughout, every kTableSteps-th entry: read straight from the table,
    // its ends held beyond it, as `at` reads it.
    const auto entries = static_cast<long>(table_.size());
    const long frames = last - first + 1;
    // The height of the shape at `t` fitted with an offset, and how much of the level's variance
    // it explains: the fit's residual falls as that grows. A fit with the wrong sign explains
    // none.
    auto fitAt = [&](double t) -> Fit {
        double sm = 0.0, smm = 0.0, ssm = 0.0;
        const double x = (static_cast<double>(first) - t + reach_) * kTableSteps;
        const double base = std::floor(x);
        const double f = x - base;
        const auto index = static_cast<long>(base);
        // The frames before the table, inside it and past it.
        const long inFrom = first + std::clamp(-floorDivided(index, kTableSteps), 0L, frames);
        const long inTo = first + std::clamp(floorDivided(entries - 2 - index, kTableSteps) + 1,
                                             inFrom - first, frames);
        auto add = [&](long m, double v) {
            sm += v;
            smm += v * v;
            ssm += v * level[static_cast<std::size_t>(m)];
        };
        for (long m = first; m < inFrom; ++m) add(m, table_.front());
        const double* entry = table_.data() + index + (inFrom - first) * kTableSteps;
        for (long m = inFrom; m < inTo; ++m, entry += kTableSteps) {
            add(m, entry[0] + f * (entry[1] - entry[0]));
        }
        for (long m = inTo; m <= last; ++m) add(m, table_.back());
        const double spread = n * smm - sm * sm;
        const double covariance = n * ssm - sm * ss;
        if (spread <= 0.0 || covariance * sign <= 0.0) return {t, 0.0};
        return {t, covariance * sign / spread, covariance * covariance / spread};
    };
    // Coarsely over the whole search, then finely around the best, then a parabola.
    Fit best{guess, 0.0, -1.0};
    for (double dt = -kSearchFrames; dt <= kSearchFrames + 1e-9; dt += kCoarseSpacing) {
        const Fit f = fitAt(guess + dt);
        if (f.explained > best.explained) best = f;
    }
    if (best.explained <= 0.0) return {guess, 0.0};
    const double coarse = best.time;
    std::array<double, 2 * kFineSteps + 1> score{};
    std::size_t top = kFineSteps;
    score[kFineSteps] = best.explained;
    for (std::size_t k = 0; k < score.size(); ++k) {
        if (k == kFineSteps) continue;
        const Fit f = fitAt(coarse + (static_cast<double>(k) - kFineSteps) * kFineSpacing);
        score[k] = f.explained;
        if (f.explained > best.explained) {
            best = f;
            top = k;
        }
    }
    if (top > 0 && top + 1 < score.size()) {
        const double a = score[top - 1], b = score[top], c = score[top + 1];
        const double curve = a - 2.0 * b + c;
        if (curve < 0.0) best.time += 0.5 * (a - c) / curve * kFineSpacing;
    }
    return best;
}

}  // namespace tonebank::analysis
