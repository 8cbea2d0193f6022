// Building sound effects word by word: tones, rests, sweeps, warbles and noise runs, in the tone
// divisors the speaker plays (1193180 Hz divided by the word).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tonebank::demo {

using Words = std::vector<std::uint16_t>;

inline constexpr int kTimerHz = 1193180;

// The divisor that sounds `hz`, kept clear of the rest word 0000 and the end word FFFF.
std::uint16_t divisorFor(int hz);

// An effect under construction. Every step appends words; all arithmetic is on integers, so the
// same calls give the same words on every machine.
class Effect {
  public:
    // `seed` starts the pseudo-random sequence of `noise`.
    explicit Effect(std::uint32_t seed = 1) : random_(seed == 0 ? 1 : seed) {}

    // `samples` words of one pitch.
    Effect& tone(int hz, int samples);
    // `samples` words of 0000: the speaker is off.
    Effect& rest(int samples);
    // From `fromHz` to `toHz`, both ends included, evenly spaced in Hz.
    Effect& sweep(int fromHz, int toHz, int samples);
    // A sweep whose pitch swings by +-`depthPercent` in a triangle of `period` words.
    Effect& vibratoSweep(int fromHz, int toHz, int samples, int depthPercent, int period);
    // Alternates between two pitches, `run` words each, for `samples` words.
    Effect& warble(int hzA, int hzB, int samples, int run = 1);
    // Pitches picked at random between `lowHz` and `highHz`.
    Effect& noise(int lowHz, int highHz, int samples);
    // Each pitch of `hz` for `samplesEach` words.
    Effect& notes(std::initializer_list<int> hz, int samplesEach);
    // The words so far, `times` times over.
    Effect& repeat(int times);

    const Words& words() const { return words_; }

  private:
    std::uint32_t nextRandom();

    Words words_;
    std::uint32_t random_;
};

}  // namespace tonebank::demo
