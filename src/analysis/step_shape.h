// The shape a recording gives the speaker's steps, measured from its own clear steps, and each
// step timed by fitting that shape: for noise or a filter that rings, where a step's slope alone
// times it poorly.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace tonebank::analysis {

// A step of the speaker's level: where its middle lies, in frames, and which way it goes.
struct Step {
    double time = 0.0;
    int sign = 1;  // +1 rising, -1 falling
};

// A unit step (0 before, 1 after) as the recording shows it, sampled a frame apart around its
// middle: the middle lies at the centroid of its slope.
class StepShape {
  public:
    // Measured from the steps of `level` that lie far enough from their neighbours, timed
    // afresh against the shape as it firms up. Nothing when too few steps are clear of others.
    static std::optional<StepShape> measure(std::span<const float> level,
                                            std::span<const Step> steps, double rateHz);
    // A step through a low-pass of the second order at `cornerHz` of quality `q`, of unit
    // height: for a recording with too few clear steps to measure one by.
    static StepShape lowPass(double cornerHz, double q, double rateHz);

    // The shape at `offset` frames from the step's middle.
    double at(double offset) const;
    // How far the shape reaches either side of its middle, in frames.
    int reach() const { return reach_; }
    // The largest swing past the step's height, as a share of it: a filter that rings shows it.
    double overshoot() const;

    // How long the shape takes to rise from a tenth of its height to nine tenths, in frames: a
    // sine's swing, taken for steps, rises over much of its half period.
    double riseFrames() const;
    // The typical height of the steps the shape was measured from.
    double height() const { return height_; }

    // A step fitted: where its middle lies, in frames, its height (0 where no step of its sign
    // fits), and how much of the level's variance around it the step explains.
    struct Fit {
        double time = 0.0;
        double height = 0.0;
        double explained = 0.0;
    };
    // The step of sign `sign` near `guess` in `level`: the least-squares fit of this shape, with
    // its own height and offset, over the frames from `from` to `to`.
    Fit fit(std::span<const float> level, double guess, int sign, double from, double to) const;

  private:
    StepShape(std::vector<double> samples, int reach, double height);
    // The shape at every 1/kTableSteps of a frame from -reach_ to +reach_, to be read between
    // by a straight line.
    static constexpr int kTableSteps = 16;
    std::vector<double> table_;
    int reach_ = 0;
    double height_ = 0.0;
};

}  // namespace tonebank::analysis
