// What the speaker does, as time-stamped events in model time: the stream the synthesiser renders.
#pragma once

#include <cstdint>
#include <span>

#include "playback/model/timing.h"

namespace tonebank::playback {

enum class EventKind : std::uint8_t {
    speakerOn,      // the timer starts and the speaker is switched on
    speakerOff,     // the speaker is switched off and the timer stops
    divisorLoaded,  // the tone generator is loaded with `divisor`
    restBegins,     // a queued rest begins: the tone generator is loaded with kRestDivisor
};

struct SpeakerEvent {
    Clocks time = 0;
    EventKind kind = EventKind::speakerOff;
    std::uint32_t divisor = 0;  // 1 to 65536 for loads and rests, 0 otherwise

    friend bool operator==(const SpeakerEvent&, const SpeakerEvent&) = default;
};

// Receives the speaker's future as it becomes known. Each publication replaces everything
// published before for times after `from`: the events at `from` or earlier stand, and `events`
// (all at `from` or later, in time order) follow them.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void publish(Clocks from, std::span<const SpeakerEvent> events) = 0;
    // The speaker is idle and about to start: called before the start is stamped, so that the
    // time a sleeping device takes to wake up delays the whole sound instead of cutting into it.
    virtual void aboutToStart() {}
};

}  // namespace tonebank::playback
