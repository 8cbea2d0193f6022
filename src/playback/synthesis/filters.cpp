#include "playback/synthesis/filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonebank::playback {

namespace {

// Below this a decaying tail is silence; flushing it keeps denormals out of the audio thread.
constexpr float kFlush = 1e-10f;

float flushed(float v) {
    return std::fabs(v) < kFlush ? 0.0f : v;
}

}  // namespace

// The pole of an analogue high-pass at `cutoffHz`, mapped by z = exp(sT): inside the unit circle
// at every rate, where the usual 1 - 2 pi fc / rate turns negative below 2 pi fc.
DcBlocker::DcBlocker(double cutoffHz, int rateHz)
    : r_(static_cast<float>(std::exp(-2.0 * std::numbers::pi * cutoffHz / rateHz))) {}

float DcBlocker::process(float x) {
    const float y = flushed(x - x1_ + r_ * y1_);
    x1_ = x;
    y1_ = y;
    return y;
}

LowPass::LowPass(double cutoffHz, double q, int rateHz) {
    const double w = 2.0 * std::numbers::pi * cutoffHz / rateHz;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    b0_ = static_cast<float>((1.0 - c) / 2.0 / a0);
    b1_ = static_cast<float>((1.0 - c) / a0);
    b2_ = b0_;
    a1_ = static_cast<float>(-2.0 * c / a0);
    a2_ = static_cast<float>((1.0 - alpha) / a0);
}

float LowPass::process(float x) {
    const float y = flushed(b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_);
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

double SpeakerFilter::lowPassHz(int rateHz) {
    return std::min(kLowPassHz, kMaxCornerShare * rateHz);
}

SpeakerFilter::SpeakerFilter(int rateHz)
    : dcBlocker_(kHighPassHz, rateHz), lowPass_(lowPassHz(rateHz), kLowPassQ, rateHz) {}

}  // namespace tonebank::playback
