// The PC timer's figures that the speaker runs on: input clocks, timer steps and the rest length.
#pragma once

#include <cstdint>

namespace tonebank::playback {

// Model time, counted in timer input clocks from the clock's origin.
using Clocks = std::int64_t;

inline constexpr Clocks kInputClockHz = 1193180;

// One timer step: 2048 input clocks (1.716 ms), 32 of them to an 18.2 Hz clock tick.
inline constexpr Clocks kStepClocks = 2048;

// The rest that playback queues for every word: one seventh of a clock tick, 4 timer steps.
inline constexpr float kRestTicks = 0.142857f;

// At most this many queued items wait to begin.
inline constexpr int kMaxWaiting = 38;

// A rest loads this divisor: a 66 kHz tone that nobody hears.
inline constexpr std::uint32_t kRestDivisor = 18;

// A divisor of 0 counts as 65536.
inline constexpr std::uint32_t kFullCount = 65536;

// The first timer step after an idle speaker starts comes one rest period later, so the first
// word of a sound (and a single sample) sounds exactly as long as every other word.
inline constexpr int kStartDelaySteps = 4;

constexpr std::uint32_t effectiveDivisor(std::uint16_t divisor) {
    return divisor == 0 ? kFullCount : divisor;
}

}  // namespace tonebank::playback
