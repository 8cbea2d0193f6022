// tonebank-cli export to MIDI files: each sound's words as held notes bent to their exact pitch.
#include <fmt/format.h>

#include <cstring>
#include <iostream>

#include "arguments.h"
#include "bank_input.h"
#include "console/shown_text.h"
#include "list_json.h"
#include "midi/melody.h"
#include "midi/smf.h"
#include "midi_files.h"
#include "soundbank/file_ops.h"
#include "soundbank/temp_file.h"

namespace tonebank::cli {

// The tempo follows from the word's length: 60000 / 91.03 is 659.1 ms a beat, a 960th of that is
// 0.6866 ms a tick, and ten ticks are the 6.866 ms of one word.
const char* const kMidiExportHelp =
    "A MIDI file (-o FILE.mid, or --format midi with a directory) holds each sound as notes on\n"
    "channel 1 of one track: every run of one word is one note, the nearest to the word's\n"
    "frequency, with a pitch bend that makes it exact within a cent; the bend range (RPN 0) is\n"
    "the narrowest of 2, 12, 24, 48 or 96 semitones that reaches every word of the bank (the\n"
    "highest tones lie above note 127). A tempo of 91.03 beats a minute at 960 ticks a beat\n"
    "makes each word 10 ticks. An 'off' word is a rest, as the game plays a word 0000 (the\n"
    "editor's playback plays it as an 18 Hz tone), and the file says so in a text event; the\n"
    "End of Track keeps the silent words at the end. 'import' reads such a file back to the\n"
    "same words, each within 1 % of its divisor.";

// The words of all sounds are pooled before the range is chosen. They come from playedDivisors, as
// do those that midiSoundBytes writes, so the choice rests on the same words that go into the
// files.
int midiBendRange(const soundbank::SoundBank& bank) {
    std::vector<std::uint16_t> words;
    for (const soundbank::Sound& sound : bank.sounds) {
        const auto played = playedDivisors(sound.sampleData);
        words.insert(words.end(), played.begin(), played.end());
    }
    return midi::bendRangeFor(words);
}

// Builds the file in memory only: data to divisors, divisors to a melody, melody to bytes.
// `bendRange` should come from midiBendRange for the same bank, or a word may lie out of the
// bend's reach.
soundbank::Bytes midiSoundBytes(const soundbank::SoundBank& bank, int number, int bendRange) {
    const soundbank::Sound& sound = bank.sound(number);
    return midi::writeFile(
        midi::melodyFile(playedDivisors(sound.sampleData), bendRange, nameText(sound.entry)));
}

bool writeMidiSound(const CLI::App& command, const std::filesystem::path& path,
                    const soundbank::SoundBank& bank, int number, int bendRange) {
    const soundbank::Bytes bytes = midiSoundBytes(bank, number, bendRange);
    // The result is an errno value, 0 for success, so the branch runs only on failure and strerror
    // can name the cause.
    if (int error = soundbank::writeFileWhole(soundbank::systemFileOps(), path, bytes)) {
        std::cerr << fmt::format("{}: cannot write {}: {}\n", commandPath(command),
                                 console::shownText(path.string()), std::strerror(error));
        return false;
    }
    return true;
}

}  // namespace tonebank::cli
