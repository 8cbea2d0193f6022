// Model time for the speaker: a virtual clock that jumps over waits, or the wall clock.
#pragma once

#include <chrono>

#include "playback/model/timing.h"

namespace tonebank::playback {

class Clock {
  public:
    virtual ~Clock() = default;

    // The present moment; safe to call from any thread.
    virtual Clocks now() const = 0;

    // Returns once now() has reached `time` (at once when it has already).
    virtual void sleepUntil(Clocks time) = 0;

    // Returns about when now() reaches `time`, perhaps a little later, for a wait that has room
    // to be late: it spends nothing on being exact.
    virtual void napUntil(Clocks time) { sleepUntil(time); }
};

// Time that stands still until someone waits: a wait makes it jump to the moment the wait ends.
class VirtualClock : public Clock {
  public:
    Clocks now() const override { return now_; }
    void sleepUntil(Clocks time) override {
        if (time > now_) now_ = time;
    }

  private:
    Clocks now_ = 0;
};

// The steady clock, counted from the moment this object was made. A wait sleeps until a little
// before its moment and spins out the rest, so that it ends within a microsecond or so of it.
class WallClock : public Clock {
  public:
    // How long before its moment a wait stops sleeping and spins.
    static constexpr std::chrono::microseconds kWakeLead{150};

    WallClock();
    Clocks now() const override;
    void sleepUntil(Clocks time) override;
    // Sleeps, without the spin.
    void napUntil(Clocks time) override;

    // The steady-clock moment of model time `time` (rounded up to the nanosecond).
    std::chrono::steady_clock::time_point timePointOf(Clocks time) const;

  private:
    std::chrono::steady_clock::time_point origin_;
};

// Conversions between nanoseconds and input clocks that never overflow for a long run.
Clocks clocksFromNanoseconds(std::int64_t ns);      // rounded down
std::int64_t nanosecondsFromClocks(Clocks clocks);  // rounded up

}  // namespace tonebank::playback
