// Tones in human terms: a divisor of the PC's timer as a frequency and the nearest note, and a
// note name or a frequency as the divisor that plays it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tonebank::soundbank {

// The timer's input clock: a divisor d plays 1193180 / d Hz.
inline constexpr double kTimerHz = 1193180.0;

// The lowest and highest divisors a note or a frequency may give: 0 silences the speaker and
// FF FF ends a sound, so neither is a tone.
inline constexpr std::uint32_t kLowestToneDivisor = 1;
inline constexpr std::uint32_t kHighestToneDivisor = 65534;

// The frequency a divisor plays (divisor 0, the speaker off, gives 0).
double divisorHz(std::uint32_t divisor);

// round(1193180 / hz), or nothing when that is not a tone divisor.
std::optional<std::uint16_t> divisorOfHz(double hz);

// The frequency of a note in equal temperament with A4 = 440 Hz: a letter A to G (either case),
// an optional '#' or 'b', then the octave ("A4", "C#5", "Bb3"). Nothing for anything else.
std::optional<double> noteHz(std::string_view note);

// The note nearest to `hz` ("A4", sharps for the black keys) and how far `hz` lies from it.
struct NearestNote {
    std::string name;
    int cents = 0;
};
NearestNote nearestNote(double hz);

// The MIDI number of the note nearest to `hz` (A4 = 69), and a note's name from it.
int nearestMidiNote(double hz);
std::string midiNoteName(int midi);

}  // namespace tonebank::soundbank
