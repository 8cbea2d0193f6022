// The wall clock of clock.h: the steady clock in input clocks, and waits that sleep, then spin.
#include <sys/prctl.h>

#include <thread>

#include "playback/model/clock.h"

namespace tonebank::playback {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// Tells the core that this thread is spinning, which spares the power and the sibling thread.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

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

void WallClock::napUntil(Clocks time) {
    std::this_thread::sleep_until(timePointOf(time));
}

void WallClock::sleepUntil(Clocks time) {
    // The kernel lets a sleeping thread wake up to 50 us late by default, to batch wake-ups;
    // each such delay is silence added to a word, so ask for 1 us on this thread.
    thread_local const bool precise = prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL) == 0;
    (void)precise;
    // Even so a woken thread runs some 50 to 150 us after its moment. Sleep until kWakeLead
    // before it and spin out the rest reading the clock: at most kWakeLead of spinning a wait,
    // less when the wake-up itself came late. Rounding up to the nanosecond makes now() read at
    // least `time` when the spin ends.
    const auto due = timePointOf(time);
    const auto early = due - kWakeLead;
    while (std::chrono::steady_clock::now() < early) std::this_thread::sleep_until(early);
    while (now() < time) cpuRelax();
}

}  // namespace tonebank::playback
