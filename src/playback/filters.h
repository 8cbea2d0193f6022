// The small speaker's character: a DC-blocking high-pass and a gentle low-pass, in single
// precision, with tails flushed to exact zero so silence costs no denormal arithmetic.
#pragma once

namespace tonebank::playback {

// One-pole, one-zero high-pass: y[n] = x[n] - x[n-1] + r y[n-1].
class DcBlocker {
  public:
    DcBlocker(double cutoffHz, int rateHz);
    float process(float x);

  private:
    float r_;
    float x1_ = 0.0f;
    float y1_ = 0.0f;
};

// Second-order Butterworth-like low-pass (bilinear transform).
class LowPass {
  public:
    LowPass(double cutoffHz, double q, int rateHz);
    float process(float x);

  private:
    float b0_, b1_, b2_, a1_, a2_;
    float x1_ = 0.0f, x2_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f;
};

class SpeakerFilter {
  public:
    static constexpr double kHighPassHz = 20.0;
    static constexpr double kLowPassHz = 7000.0;
    static constexpr double kLowPassQ = 0.6;

    explicit SpeakerFilter(int rateHz);
    float process(float x) { return lowPass_.process(dcBlocker_.process(x)); }

  private:
    DcBlocker dcBlocker_;
    LowPass lowPass_;
};

}  // namespace tonebank::playback
