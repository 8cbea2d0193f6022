// The speaker as a pure state machine: the queue of rests, the timer steps that advance it, the
// tone generator's divisor and the speaker switch, with every change recorded as an event.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "playback/model/speaker_event.h"
#include "playback/model/timing.h"

namespace tonebank::playback {

// What a queueRest call asks for once its argument has been checked.
struct RestRequest {
    enum class Kind { stop, nothing, queue };
    Kind kind = Kind::nothing;
    std::uint16_t steps = 0;  // timer steps of the rest, for queue

    friend bool operator==(const RestRequest&, const RestRequest&) = default;
};

// Turns a length in 18.2 Hz clock ticks into timer steps: m = 22 x ticks rounded to the nearest
// integer in single precision (a tie to the even one), at most 65535, then m + m/2 steps, at most
// 65535; m = 0 queues nothing (and waits for nothing). 0 stops the speaker; a negative value or
// one of 65536 or more is the fatal "Illegal function call".
RestRequest restRequest(float ticks);

class SpeakerModel {
  public:
    // The moment the model has been advanced to.
    Clocks now() const { return now_; }

    // Runs every timer step due up to `time`; a time before now() changes nothing.
    void advanceTo(Clocks time);

    // The timer runs and the speaker is on; otherwise the speaker is idle.
    bool active() const { return active_; }
    bool background() const { return background_; }
    void setBackground(bool background) { background_ = background; }

    int queuedCount() const { return waiting_; }
    int remainingSteps() const { return remaining_; }
    // Two or more items waiting, or two or more steps left of the current one.
    bool busy() const { return waiting_ >= 2 || remaining_ >= 2; }
    bool hasRoom() const { return waiting_ < kMaxWaiting; }
    // The divisor held by the tone generator (0 stands for 65536).
    std::uint16_t divisor() const { return divisor_; }

    // Empties the queue and switches the speaker off at once.
    void stop();
    // Queues a rest of `steps` timer steps (at least 1); starts an idle speaker. Needs room.
    void enqueue(std::uint16_t steps);
    // Loads the tone generator.
    void setDivisor(std::uint16_t divisor);

    // While active: the timer step at which the current item runs out, so that the next one
    // begins or the speaker stops.
    Clocks currentItemEnd() const;
    // While active: the earliest timer step at which queuedCount(), busy() or active() can change.
    Clocks nextChangeTime() const;

    // The events recorded since the last clearEvents(), in time order.
    const std::vector<SpeakerEvent>& events() const { return events_; }
    void clearEvents() { events_.clear(); }

    // The events that follow from now on if nothing else is called, up to the speaker going idle.
    std::vector<SpeakerEvent> projection() const;
    // The same, run on `future` (which becomes a copy of this model, run ahead): a model kept for
    // the purpose keeps its storage from one call to the next and allocates nothing.
    const std::vector<SpeakerEvent>& projectOn(SpeakerModel& future) const;

  private:
    void step(Clocks at);
    void beginNext(Clocks at);
    void record(Clocks at, EventKind kind, std::uint32_t divisor = 0);

    Clocks now_ = 0;
    bool active_ = false;
    bool background_ = false;
    std::array<std::uint16_t, kMaxWaiting> queue_{};  // steps of the waiting items, a ring
    int head_ = 0;
    int waiting_ = 0;
    int remaining_ = 0;    // steps left of the current item; 0 before the first step
    Clocks nextStep_ = 0;  // while active: the time of the next timer step
    std::uint16_t divisor_ = 0;
    std::vector<SpeakerEvent> events_;
};

}  // namespace tonebank::playback
