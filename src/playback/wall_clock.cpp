#include <sys/prctl.h>

#include <thread>

#include "playback/clock.h"

namespace tonebank::playback {

namespace {
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
}

Clocks clocksFromNanoseconds(std::int64_t ns) {
    const std::int64_t seconds = ns / kNsPerSecond;
    const std::int64_t rest = ns % kNsPerSecond;
    return seconds * kInputClockHz + rest * kInputClockHz / kNsPerSecond;
}

std::int64_t nanosecondsFromClocks(Clocks clocks) {
    const Clocks seconds = clocks / kInputClockHz;
    const Clocks rest = clocks % kInputClockHz;
    return seconds * kNsPerSecond + (rest * kNsPerSecond + kInputClockHz - 1) / kInputClockHz;
}

WallClock::WallClock() : origin_(std::chrono::steady_clock::now()) {}

Clocks WallClock::now() const {
    const auto elapsed = std::chrono::steady_clock::now() - origin_;
    return clocksFromNanoseconds(
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

std::chrono::steady_clock::time_point WallClock::timePointOf(Clocks time) const {
    return origin_ + std::chrono::nanoseconds(nanosecondsFromClocks(time));
}

void WallClock::sleepUntil(Clocks time) {
    // The kernel lets a sleeping thread wake up to 50 us late by default, to batch wake-ups;
    // each such delay is silence added to a word, so ask for 1 us on this thread.
    thread_local const bool precise = prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL) == 0;
    (void)precise;
    // Rounding up to the nanosecond makes now() read at least `time` on waking; the loop
    // guards against a wake-up that comes early all the same.
    while (now() < time) std::this_thread::sleep_until(timePointOf(time));
}

}  // namespace tonebank::playback
