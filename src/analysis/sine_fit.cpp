#include "analysis/sine_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonebank::analysis {
namespace {

// The sum of squares that the best a·cos(wn) + b·sin(wn) + c leaves of `x`, n counted from
// the stretch's middle so that the normal equations stay well conditioned.
double leftOver(std::span<const float> x, double w) {
    const double middle = 0.5 * static_cast<double>(x.size() - 1);
    // cos and sin of w·(n - middle), stepped by a rotation.
    double c = std::cos(-w * middle), s = std::sin(-w * middle);
    const double dc = std::cos(w), ds = std::sin(w);
    double scc = 0.0, sss = 0.0, scs = 0.0, sc = 0.0, ss = 0.0;
    double sxc = 0.0, sxs = 0.0, sx = 0.0, sxx = 0.0;
    for (float f : x) {
        const double v = f;
        scc += c * c;
        sss += s * s;
        scs += c * s;
        sc += c;
        ss += s;
        sxc += v * c;
        sxs += v * s;
        sx += v;
        sxx += v * v;
        const double next = c * dc - s * ds;
        s = s * dc + c * ds;
        c = next;
    }
    const auto n = static_cast<double>(x.size());
    // The normal equations [scc scs sc; scs sss ss; sc ss n] (a b c) = (sxc sxs sx), by
    // Cramer's rule; what is left is sxx less the fit's share.
    const double m[3][3] = {{scc, scs, sc}, {scs, sss, ss}, {sc, ss, n}};
    const double r[3] = {sxc, sxs, sx};
    auto det = [](const double(&a)[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double whole = det(m);
    if (!(std::abs(whole) > 1e-12 * n * n * n)) return sxx - sx * sx / n;
    double explained = 0.0;
    for (int k = 0; k < 3; ++k) {
        double column[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) column[i][j] = j == k ? r[i] : m[i][j];
        }
        explained += det(column) / whole * r[k];
    }
    return std::max(0.0, sxx - explained);
}

// cos(m·w) from how x[n-m] + x[n+m] follows x[n]: for a sinusoid about any mean the two are
// exactly in line, with slope 2·cos(m·w). Nothing where x holds still.
std::optional<double> cosineAtLag(std::span<const float> x, std::size_t m) {
    double sy = 0.0, sz = 0.0, syz = 0.0, szz = 0.0;
    const std::size_t count = x.size() - 2 * m;
    for (std::size_t n = m; n + m < x.size(); ++n) {
        const double y = static_cast<double>(x[n - m]) + x[n + m];
        const double z = x[n];
        sy += y;
        sz += z;
        syz += y * z;
        szz += z * z;
    }
    const auto c = static_cast<double>(count);
    const double spread = szz - sz * sz / c;
    if (!(spread > 0.0)) return std::nullopt;
    return std::clamp(0.5 * (syz - sy * sz / c) / spread, -1.0, 1.0);
}

}  // namespace

std::optional<SineFit> fitSine(std::span<const float> x, std::optional<double> roughPeriodFrames) {
    const std::size_t size = x.size();
    if (size < 32) return std::nullopt;
    double mean = 0.0, variance = 0.0;
    for (float v : x) mean += v;
    mean /= static_cast<double>(size);
    for (float v : x) variance += (v - mean) * (v - mean);
    if (!(variance > 0.0)) return std::nullopt;
    // A short lag first, short of half the shortest period, to know w roughly; then a lag
    // near a quarter of the period, where cos(m·w) tells w most finely.
    const std::size_t shortLag = std::max<std::size_t>(2, size / 20);
    double w = 0.0;
    if (roughPeriodFrames && *roughPeriodFrames > 2.0) {
        w = 2.0 * std::numbers::pi / *roughPeriodFrames;
    } else {
        const auto rough = cosineAtLag(x, shortLag);
        if (!rough) return std::nullopt;
        w = std::acos(*rough) / static_cast<double>(shortLag);
    }
    const auto longest = (size - size / 4) / 2;
    const auto lag = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::lround(0.5 * std::numbers::pi / std::max(w, 1e-9))),
        roughPeriodFrames ? 2 : shortLag, longest);
    if (const auto fine = cosineAtLag(x, lag)) w = std::acos(*fine) / static_cast<double>(lag);
    if (!(w > 0.0)) return std::nullopt;
    // The least squares about it, by a parabola through three frequencies near it.
    const double step = 0.002 * w;
    const double a = leftOver(x, w - step), b = leftOver(x, w), c = leftOver(x, w + step);
    const double curvature = a - 2.0 * b + c;
    if (curvature > 0.0) w += std::clamp(0.5 * (a - c) / curvature, -1.0, 1.0) * step;
    return SineFit{2.0 * std::numbers::pi / w, leftOver(x, w) / variance};
}

std::vector<double> toneChanges(std::span<const float> x, double windowFrames) {
    // A window fits a tone when the sinusoid leaves this share of it; two tones this far apart
    // are told apart; a window this far below the loud ones is quiet.
    constexpr double kFits = 0.01;
    constexpr double kApart = 0.03;
    constexpr double kQuietShare = 0.1;
    constexpr double kTypicalTimes = 20.0;
    constexpr double kFitsBest = 1e-6;
    constexpr std::size_t kFewestLikely = 4;
    constexpr int kMostCrossings = 6;
    const auto length = static_cast<std::size_t>(std::lround(windowFrames));
    const std::size_t hop = std::max<std::size_t>(2, length / 3);
    std::vector<double> changes;
    if (length < 32 || x.size() < 2 * length) return changes;
    auto level = [&](std::size_t n) {
        double sum = 0.0;
        for (float v : x.subspan(n, length)) sum += static_cast<double>(v) * v;
        return std::sqrt(sum / static_cast<double>(length));
    };
    // Windows side by side, their level and how often they cross their mean, which are cheap:
    // the search is for low tones that come and go, whose windows cross their mean a few times.
    std::vector<double> levels;
    std::vector<int> crossings;
    for (std::size_t n = 0; n + length <= x.size(); n += length) {
        levels.push_back(level(n));
        const auto part = x.subspan(n, length);
        double mean = 0.0;
        for (float v : part) mean += v;
        mean /= static_cast<double>(length);
        int count = 0;
        for (std::size_t m = 1; m < length; ++m) count += (part[m - 1] < mean) != (part[m] < mean);
        crossings.push_back(count);
    }
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double loud = sorted[sorted.size() * 9 / 10];
    if (!(loud > 0.0)) return changes;
    std::vector<int> loudCrossings;
    std::size_t likely = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const bool quiet = levels[i] < kQuietShare * loud;
        if (!quiet) loudCrossings.push_back(crossings[i]);
        likely += i > 0 && quiet != (levels[i - 1] < kQuietShare * loud);
    }
    std::nth_element(loudCrossings.begin(), loudCrossings.begin() + loudCrossings.size() / 2,
                     loudCrossings.end());
    if (loudCrossings[loudCrossings.size() / 2] > kMostCrossings) return changes;
    if (likely < kFewestLikely) return changes;
    // A window across a change of tone fits a sinusoid far worse than one inside a tone, but
    // under noise both fit loosely: a window fits one tone within some times the typical misfit.
    std::vector<SineFit> fits;
    std::vector<double> misfits;
    for (std::size_t n = 0; n + length <= x.size(); n += hop) {
        fits.push_back(fitSine(x.subspan(n, length)).value_or(SineFit{}));
        if (fits.back().residual <= kFits) misfits.push_back(fits.back().residual);
    }
    if (misfits.empty()) return changes;
    std::nth_element(misfits.begin(), misfits.begin() + misfits.size() / 2, misfits.end());
    const double fitsWithin =
        std::clamp(kTypicalTimes * misfits[misfits.size() / 2], kFitsBest, kFits);
    // What the window from frame n holds: 0 for quiet, a tone's period, or below 0 for neither.
    auto label = [&](std::size_t n, std::optional<SineFit> fit = std::nullopt) {
        if (level(n) < kQuietShare * loud) return 0.0;
        if (!fit) fit = fitSine(x.subspan(n, length));
        return fit && fit->residual <= fitsWithin ? fit->periodFrames : -1.0;
    };
    auto same = [&](double a, double b) {
        return (a == 0.0) == (b == 0.0) && (a == 0.0 || std::abs(b / a - 1.0) <= kApart);
    };
    std::vector<double> labels;
    for (std::size_t i = 0; i < fits.size(); ++i) labels.push_back(label(i * hop, fits[i]));
    // Between two windows that each hold one thing, with only unclear ones between them: each
    // is moved on towards the other, by halves, as far as it holds what it held. Between two
    // tones the change lies between where the two end; beside quiet, where the tone ends.
    std::size_t last = labels.size();
    for (std::size_t j = 0; j < labels.size(); ++j) {
        if (labels[j] < 0.0) continue;
        if (last < labels.size() && !same(labels[last], labels[j])) {
            std::size_t end = last * hop + length, begin = j * hop;
            if (end <= begin + hop && begin < end + length) {
                std::size_t past = std::min(x.size(), begin + 2 * hop);
                while (past - end > 1) {
                    const std::size_t mid = (end + past) / 2;
                    (same(label(mid - length), labels[last]) ? end : past) = mid;
                }
                std::size_t before = end > 2 * hop ? end - 2 * hop : 0;
                while (begin - before > 1 && begin > 0) {
                    const std::size_t mid = (before + begin) / 2;
                    (same(label(mid), labels[j]) ? begin : before) = mid;
                }
                // A quiet window's level tells the edge of a tone that ends near a crossing
                // loosely; the tone's own fit tells it to a frame.
                const std::size_t a = labels[last] == 0.0 ? begin : end;
                const std::size_t b = labels[j] == 0.0 ? end : begin;
                changes.push_back(0.5 * static_cast<double>(a + b));
            }
        }
        last = j;
    }
    return changes;
}

}  // namespace tonebank::analysis
