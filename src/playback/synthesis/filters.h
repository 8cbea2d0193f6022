// The small speaker's character: a DC-blocking high-pass and a gentle low-pass, in single
// precision, with tails flushed to exact zero so silence costs no denormal arithmetic. Both are
// stable at any sample rate: the low-pass corner stays below the Nyquist frequency.
#pragma once

namespace tonebank::playback {

// One-pole, one-zero high-pass: y[n] = x[n] - x[n-1] + r y[n-1].
class DcBlocker {
  public:
    DcBlocker(double cutoffHz, int rateHz);
    float process(float x);

    // The pole: 0 < r < 1 at every rate.
    float pole() const { return r_; }

  private:
    float r_;
    float x1_ = 0.0f;
    float y1_ = 0.0f;
};

// Second-order Butterworth-like low-pass (bilinear transform):
// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
class LowPass {
  public:
    // `cutoffHz` must lie below the Nyquist frequency, rateHz / 2.
    LowPass(double cutoffHz, double q, int rateHz);
    float process(float x);

    // The feedback coefficients: the poles are the roots of z^2 + a1 z + a2.
    float a1() const { return a1_; }
    float a2() const { return a2_; }

  private:
    float b0_, b1_, b2_, a1_, a2_;
    float x1_ = 0.0f, x2_ = 0.0f, y1_ = 0.0f, y2_ = 0.0f;
};

class SpeakerFilter {
  public:
    static constexpr double kHighPassHz = 20.0;
    static constexpr double kLowPassHz = 7000.0;
    static constexpr double kLowPassQ = 0.6;
    // At low rates the corner moves down to this share of the rate: at or above the Nyquist
    // frequency the bilinear transform folds it over and the filter blows up.
    static constexpr double kMaxCornerShare = 0.45;

    // The low-pass corner at `rateHz`.
    static double lowPassHz(int rateHz);

    explicit SpeakerFilter(int rateHz);
    float process(float x) { return lowPass_.process(dcBlocker_.process(x)); }

    const DcBlocker& dcBlocker() const { return dcBlocker_; }
    const LowPass& lowPass() const { return lowPass_; }

  private:
    DcBlocker dcBlocker_;
    LowPass lowPass_;
};

}  // namespace tonebank::playback
