// The Speaker: the PC speaker with its timer-driven queue of rests and its tone generator.
#pragma once

#include <cstdint>

namespace tonebank::playback {

class Speaker {
  public:
    void beginBackground() {}
    void endBackground() {}
    void queueRest(float /*ticks*/) {}
    void setDivisor(std::uint16_t /*divisor*/) {}
    int queuedCount() { return 0; }
};

}  // namespace tonebank::playback
