// Band-limited steps: a signal of level changes at fractional frame positions, rendered through a
// windowed-sinc step table so that no change aliases.
#pragma once

#include <array>
#include <cstdint>

namespace tonebank::playback {

class BlepSynth {
  public:
    // The step table spans kHalfWidth frames on each side of a step: 2 x kHalfWidth taps, at
    // kPhases fractional positions per frame with linear interpolation between them.
    static constexpr int kHalfWidth = 16;
    static constexpr int kTaps = 2 * kHalfWidth;
    static constexpr int kPhases = 64;
    // A step at timeline position x reaches its midpoint in output frame x + kDelayFrames.
    static constexpr int kDelayFrames = kHalfWidth;
    // render() takes at most this many frames at a time.
    static constexpr int kMaxBlock = 2048;

    BlepSynth();

    // The next output frame. Output frame n shows the timeline at n - kDelayFrames, so a step
    // may still be added anywhere from this timeline position on.
    std::int64_t position() const { return position_; }

    // Changes the level by `delta` at timeline position `frame`, which must lie in
    // [position(), position() + kMaxBlock]; earlier positions are taken as position().
    void addStep(double frame, float delta);

    // Writes the next `frames` (at most kMaxBlock) output frames. Every step before
    // position() + frames must have been added first.
    void render(float* out, int frames);

    // The step response at offset `x` frames from the step's position: 0 before, 1 after.
    static double stepResponse(double x);

  private:
    static constexpr int kRingFrames = 4096;  // > kMaxBlock + kTaps + 1, a power of two
    static constexpr std::int64_t kRingMask = kRingFrames - 1;

    std::int64_t position_ = 0;
    double level_ = 0.0;
    std::array<float, kRingFrames> residual_{};     // band-limited correction around each step
    std::array<float, kRingFrames> levelChange_{};  // the plain steps, summed into level_
};

}  // namespace tonebank::playback
