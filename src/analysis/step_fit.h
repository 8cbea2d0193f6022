// The speaker's step as an export shows it (a band-limited step through the export's low-pass),
// and steps that lie near each other timed together against it, by least squares.
#pragma once

#include <span>
#include <vector>

namespace tonebank::analysis {

// The speaker's level in an export at `rateHz` after one step of the speaker from 0 to 1, at x
// frames from the middle of the step's slope (its centroid).
class ExportStep {
  public:
    explicit ExportStep(double rateHz);

    double at(double x) const;
    // The change of at(x) over a frame at x: how the samples move as the step moves.
    double slope(double x) const;
    // Beyond this many frames either side of the middle, the step is flat to a part in 10^5.
    double reach() const { return reach_; }

  private:
    double first_ = 0.0;  // x of values_[0]
    double reach_ = 0.0;
    std::vector<double> values_;
};

// Steps of `level` near each other, from `from` to `to` (frames): their times (the middles of
// their slopes, in frames), given roughly, are moved to where steps of `shape` of any height, on
// a level that may drift along a line, explain the samples best; the last `held` of them keep
// their times. False, and nothing moved, when they explain them poorly: a step of another shape,
// noise, or a fit that wandered. `heights`, where given, receives the steps' heights.
bool fitSteps(std::span<const float> level, const ExportStep& shape, std::span<double> times,
              long from, long to, std::size_t held = 0, std::span<double> heights = {});

}  // namespace tonebank::analysis
