#include "analysis/step_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "analysis/export_figures.h"

namespace tonebank::analysis {
namespace {

// An export's step, as its renderer makes it: a windowed-sinc step (Kaiser window for 80 dB of
// stopband, the passband's edge set by the usual design formulas), then the export's low-pass. A
// recording made otherwise fits its steps less well, and is left to the reader's plainer timing.
constexpr int kHalfWidth = exported::kStepHalfWidth;
constexpr double kStopbandDb = 80.0;

// Points a frame in the shape's table, and in the band-limited step's it is made from.
constexpr int kPerFrame = 64;
constexpr int kStepPerFrame = 32;

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

// The band-limited step from 0 to 1 centred at 0, from -kHalfWidth to kHalfWidth: its values and
// slopes every 1 / kStepPerFrame frame, between which it is interpolated as a cubic.
class BandLimitedStep {
  public:
    BandLimitedStep() {
        const double beta = 0.1102 * (kStopbandDb - 8.7);
        const double transition =
            (kStopbandDb - 8.0) / (2.285 * 2 * kHalfWidth) / (2.0 * std::numbers::pi);
        const double cutoff = 0.5 - transition / 2.0;
        const double i0 = besselI0(beta);
        auto kernel = [&](double x) {
            const double r = x / kHalfWidth;
            if (r <= -1.0 || r >= 1.0) return 0.0;
            const double arg = 2.0 * cutoff * x;
            const double sinc =
                arg == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
            return 2.0 * cutoff * sinc * besselI0(beta * std::sqrt(1.0 - r * r)) / i0;
        };
        // Simpson's rule over each step of the table.
        const int points = 2 * kHalfWidth * kStepPerFrame + 1;
        values_.assign(static_cast<std::size_t>(points), 0.0);
        slopes_.assign(static_cast<std::size_t>(points), 0.0);
        double sum = 0.0, previous = kernel(-kHalfWidth);
        for (int i = 1; i < points; ++i) {
            const double a = -kHalfWidth + (i - 1) * kH;
            const double next = kernel(a + kH);
            sum += kH / 6.0 * (previous + 4.0 * kernel(a + kH / 2.0) + next);
            values_[static_cast<std::size_t>(i)] = sum;
            slopes_[static_cast<std::size_t>(i)] = next;
            previous = next;
        }
        for (double& v : values_) v /= sum;
        for (double& v : slopes_) v /= sum;
    }

    double at(double x) const {
        if (x <= -kHalfWidth) return 0.0;
        if (x >= kHalfWidth) return 1.0;
        const double position = (x + kHalfWidth) * kStepPerFrame;
        const auto i = static_cast<std::size_t>(position);
        if (i + 1 >= values_.size()) return 1.0;
        // Cubic Hermite between the two points, from their values and slopes.
        const double f = position - static_cast<double>(i);
        const double f2 = f * f, f3 = f2 * f;
        return (2 * f3 - 3 * f2 + 1) * values_[i] + (f3 - 2 * f2 + f) * kH * slopes_[i] +
               (-2 * f3 + 3 * f2) * values_[i + 1] + (f3 - f2) * kH * slopes_[i + 1];
    }

  private:
    static constexpr double kH = 1.0 / kStepPerFrame;
    std::vector<double> values_, slopes_;
};

}  // namespace

ExportStep::ExportStep(double rateHz) {
    // The low-pass, and its delay at low frequencies, which puts the middle of the slope that
    // far after the band-limited step's.
    const exported::LowPass filter = exported::lowPass(rateHz);
    const double b0 = filter.b0, b1 = filter.b1, b2 = filter.b2, a1 = filter.a1, a2 = filter.a2;
    const double delay = filter.delay();
    // How long the low-pass rings after the band-limited step has ended.
    int ringing = 8;
    {
        double y1 = 1.0, y2 = 0.0;
        while (ringing < 400 && (std::abs(y1 - 1.0) > 1e-6 || std::abs(y2 - 1.0) > 1e-6)) {
            const double y = b0 + b1 + b2 - a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = y;
            ++ringing;
        }
    }
    // The level at x frames from the middle of the slope: the band-limited step centred at
    // -delay, through the low-pass. The filter runs over whole frames once for each fraction of
    // a frame that the step may lie at.
    const BandLimitedStep step;
    const int lowest = -kHalfWidth - 2;
    const int highest = kHalfWidth + 2 + ringing;
    first_ = lowest - 1.0;
    reach_ = highest;
    values_.assign(static_cast<std::size_t>((highest - lowest + 2) * kPerFrame) + 1, 1.0);
    for (int p = 0; p < kPerFrame; ++p) {
        const double fraction = static_cast<double>(p) / kPerFrame;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (int n = lowest - 1; n <= highest + 1; ++n) {
            const double x0 = step.at(n - fraction + delay);
            const double y = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x0;
            y2 = y1;
            y1 = y;
            // The sample at n of a step whose middle lies at `fraction`: the shape at n - fraction.
            const long i = static_cast<long>(n - first_) * kPerFrame - p;
            if (i >= 0 && i < static_cast<long>(values_.size())) {
                values_[static_cast<std::size_t>(i)] = y;
            }
        }
    }
}

double ExportStep::at(double x) const {
    const double position = (x - first_) * kPerFrame;
    if (position <= 0.0) return values_.front();
    const auto i = static_cast<std::size_t>(position);
    if (i + 1 >= values_.size()) return values_.back();
    const double f = position - static_cast<double>(i);
    return values_[i] + f * (values_[i + 1] - values_[i]);
}

double ExportStep::slope(double x) const {
    constexpr double h = 1.0 / 16.0;
    return (at(x + h) - at(x - h)) / (2.0 * h);
}

namespace {

// Solves the n by n system `a` x = `b` in place (partial pivoting); false when it is singular.
bool solve(std::vector<double>& a, std::vector<double>& b, std::size_t n) {
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r) {
            if (std::abs(a[r * n + col]) > std::abs(a[pivot * n + col])) pivot = r;
        }
        if (std::abs(a[pivot * n + col]) < 1e-300) return false;
        if (pivot != col) {
            for (std::size_t k = 0; k < n; ++k) std::swap(a[col * n + k], a[pivot * n + k]);
            std::swap(b[col], b[pivot]);
        }
        for (std::size_t r = col + 1; r < n; ++r) {
            const double f = a[r * n + col] / a[col * n + col];
            for (std::size_t k = col; k < n; ++k) a[r * n + k] -= f * a[col * n + k];
            b[r] -= f * b[col];
        }
    }
    for (std::size_t col = n; col-- > 0;) {
        double sum = b[col];
        for (std::size_t k = col + 1; k < n; ++k) sum -= a[col * n + k] * b[k];
        b[col] = sum / a[col * n + col];
    }
    return true;
}

}  // namespace

bool fitSteps(std::span<const float> level, const ExportStep& shape, std::span<double> times,
              long from, long to, std::size_t held, std::span<double> heights) {
    from = std::max(from, 0L);
    to = std::min(to, static_cast<long>(level.size()) - 1);
    const std::size_t steps = times.size();
    if (steps == 0 || held > steps || to - from < 8) return false;
    const std::size_t moving = steps - held;
    // The parameters: the level and its drift, then each step's height, then each moving
    // step's time.
    const std::size_t n = 2 + steps + moving;
    std::vector<double> t(times.begin(), times.end());
    std::vector<double> height(steps, 0.0);
    const double middle = 0.5 * static_cast<double>(from + to);
    double base = 0.0, drift = 0.0;
    double left = 0.0;
    std::vector<double> row(n), normal(n * n), rhs(n);
    for (int iteration = 0; iteration < 12; ++iteration) {
        // With the times held, the rest is linear: the first pass solves for it alone.
        const bool linear = iteration == 0;
        const std::size_t m = linear ? 2 + steps : n;
        std::fill(normal.begin(), normal.end(), 0.0);
        std::fill(rhs.begin(), rhs.end(), 0.0);
        left = 0.0;
        for (long k = from; k <= to; ++k) {
            const double x = static_cast<double>(k);
            double model = base + drift * (x - middle);
            row[0] = 1.0;
            row[1] = x - middle;
            for (std::size_t i = 0; i < steps; ++i) {
                const double g = shape.at(x - t[i]);
                model += height[i] * g;
                row[2 + i] = g;
                if (!linear && i < moving) row[2 + steps + i] = -height[i] * shape.slope(x - t[i]);
            }
            const double residual = level[static_cast<std::size_t>(k)] - model;
            left += residual * residual;
            for (std::size_t a = 0; a < m; ++a) {
                rhs[a] += row[a] * residual;
                for (std::size_t b = 0; b < m; ++b) normal[a * m + b] += row[a] * row[b];
            }
        }
        if (!solve(normal, rhs, m)) return false;
        base += rhs[0];
        drift += rhs[1];
        double moved = 0.0;
        for (std::size_t i = 0; i < steps; ++i) {
            height[i] += rhs[2 + i];
            if (!linear && i < moving) {
                const double dt = std::clamp(rhs[2 + steps + i], -0.5, 0.5);
                t[i] += dt;
                moved = std::max(moved, std::abs(dt));
            }
        }
        if (!linear && moved < 1e-4) break;
    }
    // What the fit leaves, against the smallest step: an export's own steps leave only its
    // rounding to 16 bits.
    double smallest = 1e300;
    for (std::size_t i = 0; i < steps; ++i) {
        smallest = std::min(smallest, std::abs(height[i]));
        if (std::abs(t[i] - times[i]) > 1.5) return false;
    }
    const double rms = std::sqrt(left / static_cast<double>(to - from + 1));
    if (!(rms < 5e-4 * smallest)) return false;
    std::copy(t.begin(), t.end(), times.begin());
    if (heights.size() == steps) std::copy(height.begin(), height.end(), heights.begin());
    return true;
}

}  // namespace tonebank::analysis
