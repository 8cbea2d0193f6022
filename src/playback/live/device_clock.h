// The model's clock as the program runs it: the audio device's position while a sound plays on
// it, and the wall clock between sounds.
#pragma once

#include "playback/live/realtime_renderer.h"
#include "playback/model/clock.h"

namespace tonebank::playback {

class DeviceClock : public Clock {
  public:
    // Reads the device's position from `renderer` and the time from `wall`; both outlive it.
    DeviceClock(const RealTimeRenderer& renderer, Clock& wall) : renderer_(renderer), wall_(wall) {}

    // While a sound is tied to the device's frames: the model moment one latency ahead of the
    // frame the device is taking. Otherwise the wall clock.
    Clocks now() const override;
    // Sleeps on the wall clock until now() reaches `time`, looking again after each of the
    // device's requests; a device that stops asking holds the wait, in sleeps, never in a spin.
    // The sleeps need not end exactly: the latency leaves room for a late wake-up.
    void sleepUntil(Clocks time) override;

    Clock& wall() { return wall_; }

  private:
    const RealTimeRenderer& renderer_;
    Clock& wall_;
};

}  // namespace tonebank::playback
