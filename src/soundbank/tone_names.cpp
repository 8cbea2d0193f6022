/*
 * Converts between timer divisors, frequencies and note names, using MIDI note numbers as the step
 * between a name and a frequency. A note read from text becomes a number, then hertz, which
 * divisorOfHz can turn into a divisor; the way back rounds a frequency to its nearest number and
 * names that. The functions share only constants, so they can be called in any order.
 */
#include "soundbank/tone_names.h"

#include <array>
#include <cctype>
#include <cmath>

namespace tonebank::soundbank {
namespace {

constexpr double kA4Hz = 440.0;
constexpr int kA4Midi = 69;
constexpr std::array<const char*, 12> kPitchNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                     "F#", "G",  "G#", "A",  "A#", "B"};
// Semitones above C of the letters A to G.
constexpr std::array<int, 7> kLetterSemitones = {9, 11, 0, 2, 4, 5, 7};
// Octaves beyond this give no tone a divisor can play, and keep the arithmetic small.
constexpr int kHighestOctave = 20;

double midiHz(double midi) {
    return kA4Hz * std::pow(2.0, (midi - kA4Midi) / 12.0);
}

}  // namespace

double divisorHz(std::uint32_t divisor) {
    return divisor == 0 ? 0.0 : kTimerHz / divisor;
}

// The negated test also rejects NaN. The range is checked before the cast, since converting a
// double that doesn't fit 16 bits is undefined.
std::optional<std::uint16_t> divisorOfHz(double hz) {
    if (!(hz > 0) || !std::isfinite(hz)) return std::nullopt;
    const double divisor = std::round(kTimerHz / hz);
    if (divisor < kLowestToneDivisor || divisor > kHighestToneDivisor) return std::nullopt;
    return static_cast<std::uint16_t>(divisor);
}

// C#5 gives semitone 0 + 1 and number 12 * 6 + 1 = 73, about 554.4 Hz. Cb4 gives 59, the same as
// B3.
std::optional<double> noteHz(std::string_view note) {
    if (note.empty()) return std::nullopt;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int semitone = kLetterSemitones[static_cast<std::size_t>(letter - 'A')];
    std::size_t at = 1;
    if (at < note.size() && (note[at] == '#' || note[at] == 'b')) {
        semitone += note[at] == '#' ? 1 : -1;
        ++at;
    }
    if (at == note.size()) return std::nullopt;
    int octave = 0;
    for (; at < note.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(note[at]))) return std::nullopt;
        octave = octave * 10 + (note[at] - '0');
        // Tested at each digit, so a long run of digits can't overflow the int.
        if (octave > kHighestOctave) return std::nullopt;
    }
    return midiHz(12 * (octave + 1) + semitone);
}

int nearestMidiNote(double hz) {
    return static_cast<int>(std::lround(kA4Midi + 12.0 * std::log2(hz / kA4Hz)));
}

// The second +12 keeps pitch in 0 to 11 for negative numbers: -1 gives pitch 11 and octave -2.
std::string midiNoteName(int midi) {
    const int pitch = ((midi % 12) + 12) % 12;
    const int octave = (midi - pitch) / 12 - 1;
    return kPitchNames[static_cast<std::size_t>(pitch)] + std::to_string(octave);
}

// Needs a positive, finite hz for the logarithm. 450 Hz gives A4 and 39 cents.
NearestNote nearestNote(double hz) {
    const int midi = nearestMidiNote(hz);
    const double cents = 1200.0 * std::log2(hz / midiHz(midi));
    return {midiNoteName(midi), static_cast<int>(std::lround(cents))};
}

}  // namespace tonebank::soundbank
