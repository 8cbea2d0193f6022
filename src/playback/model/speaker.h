// The Speaker: the PC speaker with its timer-driven queue of rests and its tone generator, run on
// a clock. Calls that must wait sleep until the moment the model computes, so no caller ever
// polls. While a sound plays (background mode, speaker active) the model's time moves only
// through those waits, to the moment each was for, as on a virtual clock: every event of the
// sound carries its model time, whenever the thread woke. Any other call advances the model to
// the clock's present.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "playback/model/clock.h"
#include "playback/model/speaker_event.h"
#include "playback/model/speaker_model.h"

namespace tonebank::playback {

class Speaker {
  public:
    // A silent speaker on a virtual clock: waits take no real time.
    Speaker();
    // A speaker on `clock` that publishes what it does to `sink` (none: silent). Both outlive it.
    Speaker(Clock& clock, EventSink* sink);

    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // queueRest no longer waits for earlier items.
    void beginBackground();
    // Back to foreground mode, then waits until the speaker is not busy.
    void endBackground();
    // Queues a rest of `ticks` 18.2 Hz clock ticks (see restRequest). In foreground mode it first
    // waits until the speaker is not busy; with 38 items waiting it waits for room. A rest that
    // starts an idle speaker tells the sink first (EventSink::aboutToStart).
    void queueRest(float ticks);
    // Loads the tone generator at once.
    void setDivisor(std::uint16_t divisor);
    // The number of queued items that have not begun.
    int queuedCount();

    // Sleeps until the next waiting item begins; returns at once when none is waiting. A caller
    // that loops on queuedCount() calls this in between, so the loop sleeps instead of spinning.
    void sleepUntilNextBegin();

    const SpeakerModel& model() const { return model_; }
    Clock& clock() { return *clock_; }

  private:
    // Background mode with the speaker active: a sound is playing.
    bool playing() const;
    // To the present, unless a sound is playing.
    void advance();
    void advanceTo(Clocks time);
    // After a wait for `time`: to that moment while a sound plays, else to the present.
    void reach(Clocks time);
    template <typename Condition>
    void waitWhile(Condition condition);
    void publish();

    std::unique_ptr<VirtualClock> ownClock_;
    Clock* clock_;
    EventSink* sink_;
    SpeakerModel model_;
    SpeakerModel future_;  // the model run ahead, for publishing
    std::vector<SpeakerEvent> published_;
};

}  // namespace tonebank::playback
