/*
 * Appends timer divisors to words_ and returns the same object, so that steps chain and their
 * order is the order of play. The pitched steps all pass through divisorFor; sweep is vibratoSweep
 * without a swing, and notes is a run of tone calls. Only noise advances random_, so an added
 * noise step changes the noise after it.
 */
#include "effects.h"

#include <algorithm>

namespace tonebank::demo {

std::uint16_t divisorFor(int hz) {
    // Zero or a negative pitch counts as 1 Hz, whose 1193180 is then clamped to 65534.
    long divisor = kTimerHz / std::max(hz, 1);
    return static_cast<std::uint16_t>(std::clamp(divisor, 1L, 0xFFFEL));
}

Effect& Effect::tone(int hz, int samples) {
    words_.insert(words_.end(), static_cast<std::size_t>(samples), divisorFor(hz));
    return *this;
}

Effect& Effect::rest(int samples) {
    words_.insert(words_.end(), static_cast<std::size_t>(samples), 0);
    return *this;
}

Effect& Effect::sweep(int fromHz, int toHz, int samples) {
    return vibratoSweep(fromHz, toHz, samples, 0, 1);
}

Effect& Effect::vibratoSweep(int fromHz, int toHz, int samples, int depthPercent, int period) {
    for (int i = 0; i < samples; ++i) {
        // Dividing by samples - 1 lands the last word on toHz; a single word stays at fromHz.
        long hz = fromHz + (samples > 1 ? static_cast<long>(toHz - fromHz) * i / (samples - 1) : 0);
        if (depthPercent != 0 && period > 1) {
            // A triangle from -period/2 to +period/2 and back, scaled to +-depthPercent.
            int phase = i % period;
            int half = period / 2;
            long swing = phase <= half ? phase : period - phase;
            // With period 6, half is 3 and swing runs 0 to 3, giving -1000 to +1000; at 1000 Hz
            // and depth 10 that is 100 Hz either way.
            long offsetPerMille = (2 * swing - half) * 1000 / std::max(half, 1);
            hz += hz * depthPercent * offsetPerMille / 100000;
        }
        words_.push_back(divisorFor(static_cast<int>(hz)));
    }
    return *this;
}

Effect& Effect::warble(int hzA, int hzB, int samples, int run) {
    for (int i = 0; i < samples; ++i) {
        words_.push_back(divisorFor((i / std::max(run, 1)) % 2 == 0 ? hzA : hzB));
    }
    return *this;
}

Effect& Effect::noise(int lowHz, int highHz, int samples) {
    // The ends swap because a higher pitch has a smaller divisor; lowHz must not exceed highHz, or
    // the unsigned range below wraps.
    std::uint32_t low = divisorFor(highHz);
    std::uint32_t high = divisorFor(lowHz);
    for (int i = 0; i < samples; ++i) {
        words_.push_back(static_cast<std::uint16_t>(low + nextRandom() % (high - low + 1)));
    }
    return *this;
}

Effect& Effect::notes(std::initializer_list<int> hz, int samplesEach) {
    for (int pitch : hz) tone(pitch, samplesEach);
    return *this;
}

Effect& Effect::repeat(int times) {
    // A copy, since a vector cannot insert a range of itself.
    Words once = words_;
    for (int i = 1; i < times; ++i) words_.insert(words_.end(), once.begin(), once.end());
    return *this;
}

// xorshift32: small, fast and the same everywhere.
std::uint32_t Effect::nextRandom() {
    // Zero would stay zero for good, hence the constructor's replacement of a zero seed.
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return random_;
}

}  // namespace tonebank::demo
