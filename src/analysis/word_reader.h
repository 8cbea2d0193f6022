// A recording read as the words of a sound: the word grid found in the audio itself, then each
// word from the edges of its square wave, or from its periodicity alone or with its neighbours.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tonebank::analysis {

// Why a word that holds sound came out 'off'.
enum class Unclear : std::uint8_t {
    none,           // the word is a tone, or plain silence
    tooQuiet,       // some sound, far below the recording's tones
    severalVoices,  // loud, but no single period: chords, noise, speech
    tooLow,         // a period longer than one word can show on its own
};

struct ReadOptions {
    // Where word 0 begins, in milliseconds from the recording's first frame; without it the
    // grid is found in the audio.
    std::optional<double> offsetMs;
};

struct Reading {
    std::vector<std::uint16_t> words;  // 0 for off
    std::vector<Unclear> unclear;      // one for each word
    // Where the first word begins in the recording, in milliseconds.
    double firstWordMs = 0.0;
    // The recording is an export with its layout intact (lead-in, words, tail): every word of
    // the sound is there, its leading and trailing silent words too. Otherwise the words run from
    // the first tone to the last.
    bool wholeLayout = false;
    // The recording's rate against the timer's, as the word grid shows it (1 for an export).
    double rateRatio = 1.0;
};

// The divisor this reading gives a word of 16383 or more, whose half period outlasts a word.
inline constexpr std::uint16_t kLongestTold = 16383;

// The frequency under which a tone without sharp edges can't be told within one word.
double lowestOneWordHz();

// The words of the mono `recording` at `rateHz` (any rate; samples that are not finite count as
// silence). Every word is 0 or a divisor from 1 to 65534.
Reading readWords(std::span<const float> recording, int rateHz, const ReadOptions& options = {});

}  // namespace tonebank::analysis
