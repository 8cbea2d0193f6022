// The PC's timer channel 2 in square-wave mode driving the speaker: loading a divisor restarts
// the wave high, then it spends ceil(d/2) input clocks high and floor(d/2) low; with the speaker
// off the output is held low.
#pragma once

#include <cstdint>
#include <limits>

#include "playback/model/timing.h"

namespace tonebank::playback {

class ToneGenerator {
  public:
    static constexpr Clocks kNever = std::numeric_limits<Clocks>::max();

    // Loads `divisor` (1 to 65536) at `time`: the wave restarts high.
    void load(Clocks time, std::uint32_t divisor);
    // Switches the speaker; switching it on restarts the wave like a load.
    void switchSpeaker(Clocks time, bool on);

    bool speakerOn() const { return on_; }
    std::uint32_t divisor() const { return divisor_; }
    Clocks highClocks() const { return (divisor_ + 1) / 2; }

    // The output at `time` (not before the last load or switch): true = high.
    bool outputAt(Clocks time) const;
    // The first moment after `time` at which the output changes; kNever when it holds. A divisor
    // of 1 leaves no low half, so the output stays high.
    Clocks nextEdgeAfter(Clocks time) const;

  private:
    std::uint32_t divisor_ = kFullCount;
    Clocks start_ = 0;
    bool on_ = false;
};

}  // namespace tonebank::playback
