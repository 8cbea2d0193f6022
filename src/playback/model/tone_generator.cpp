/*
 * Derives the square wave on demand from the divisor, the restart moment and the switch, so
 * queries change no state.
 */
#include "playback/model/tone_generator.h"

namespace tonebank::playback {

void ToneGenerator::load(Clocks time, std::uint32_t divisor) {
    divisor_ = divisor == 0 ? kFullCount : divisor;
    start_ = time;
}

void ToneGenerator::switchSpeaker(Clocks time, bool on) {
    // Switching on a speaker that is already on keeps the phase.
    if (on && !on_) start_ = time;
    on_ = on;
}

bool ToneGenerator::outputAt(Clocks time) const {
    if (!on_) return false;
    const Clocks phase = (time - start_) % divisor_;
    return phase < highClocks();
}

Clocks ToneGenerator::nextEdgeAfter(Clocks time) const {
    if (!on_ || divisor_ == 1) return kNever;
    const Clocks elapsed = time - start_;
    const Clocks phase = elapsed % divisor_;
    // Divisor 5 loaded at 100: after 101 the next edge is 103, after 103 it is 105.
    const Clocks periodStart = time - phase;
    return phase < highClocks() ? periodStart + highClocks() : periodStart + divisor_;
}

}  // namespace tonebank::playback
