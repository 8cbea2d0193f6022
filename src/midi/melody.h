// A sound's words and the melody of one voice of a MIDI file, each made from the other: notes and
// pitch bends laid onto the word grid, and words written as notes bent to their exact pitch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi/smf.h"

namespace tonebank::midi {

// Which voice of a file to take: a track (1 is the file's first) and a channel (1 to 16). Unset,
// the first that holds notes: tracks in file order, a track's channels in the order their first
// notes come.
struct VoiceChoice {
    std::optional<int> track;
    std::optional<int> channel;
};

struct Voice {
    int track = 0;    // from 1
    int channel = 0;  // 1 to 16
    std::string trackName;

    friend bool operator==(const Voice&, const Voice&) = default;
};

struct Melody {
    std::vector<std::uint16_t> words;  // divisors, 0 for a word with no note
    Voice voice;
    std::vector<Voice> otherVoices;   // every other voice that holds notes, in the order above
    std::size_t lowWords = 0;         // words below the lowest tone, given the lowest divisor
    std::size_t silenceCutWords = 0;  // silent words after the last note, cut to fit a sound
};

struct MelodyResult {
    std::optional<Melody> melody;
    std::string error;
};

// The words of one voice of `file`: word k lasts from k to k + 1 times 8192/1193180 s, and takes
// the note sounding at its middle, the highest when several do (none: 0), bent by the channel's
// pitch bend within its range (RPN 0; 2 semitones until the file sets one). The time of each tick
// follows the file's tempo map. The words run to the track's End of Track; silence past `maxWords`
// after the last note is cut, and notes past it are an error.
MelodyResult melodyWords(const File& file, const VoiceChoice& choice, std::size_t maxWords);

// How a written file lays out time: 960 ticks to a quarter note, 10 to a word, and a tempo that
// makes a quarter note 96 words (91.03 beats a minute).
inline constexpr int kTicksPerQuarter = 960;
inline constexpr int kTicksPerWord = 10;
inline constexpr std::uint32_t kTempoMicroseconds = 659106;

// The pitch bend ranges a written file chooses from, the narrowest that reaches every word.
inline constexpr int kBendRanges[] = {2, 12, 24, 48, 96};

// The narrowest range of kBendRanges in which note 127 bends up to the highest tone of `words`.
int bendRangeFor(std::span<const std::uint16_t> words);

// What a written file says of its rests, in a text event at its start.
inline constexpr const char* kRestMeaning =
    "rests are words 0000: the speaker off, as the game plays them (the editor's playback "
    "plays 0000 as an 18 Hz tone)";

// The format 0 file of `words` on channel 1: the track named `name`, a square-wave lead (General
// MIDI program 81), the bend range set by RPN 0, then each run of one word as one note bent to
// the word's frequency (the bend that gives back the very divisor where one does, else the
// nearest, within 0.6 cents), a 0 word as a rest, and End of Track after the last word.
File melodyFile(std::span<const std::uint16_t> words, int bendRangeSemitones,
                const std::string& name);

// The divisor nearest the pitch of `note` bent by `bend` (-8192 to 8191) in a range of
// `rangeSemitones`, or 0 when that lies below the lowest tone.
std::uint16_t divisorOfPitch(int note, int bend, double rangeSemitones);

}  // namespace tonebank::midi
