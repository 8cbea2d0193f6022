// tonebank-cli import of a MIDI file: one voice's melody laid onto the word grid.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "arguments.h"
#include "bank_input.h"
#include "command.h"
#include "console/shown_text.h"
#include "midi/melody.h"
#include "midi/smf.h"
#include "midi_files.h"

namespace tonebank::cli {
namespace fs = std::filesystem;

const char* const kMidiImportHelp =
    "A MIDI file (.mid, .midi, .smf: a Standard MIDI File of format 0 or 1) gives its melody:\n"
    "each word takes the note sounding at the word's middle, the highest one when several do\n"
    "(a chord gives its top note), and a word with no note is 'off'. Tempo changes, pitch bends\n"
    "(in the range that RPN 0 sets, 2 semitones until it does) and running status are followed.\n"
    "One voice is read: the track and channel that --track and --channel choose, by default\n"
    "the first with notes, which the summary names. The sound runs to the track's End of\n"
    "Track, its silence after the last note kept.";

namespace {

// The file's bytes, or nothing after printing why.
std::optional<midi::Bytes> readMidiBytes(const CLI::App& command, const std::string& path) {
    // The shown form is for messages only; the file is opened by the path as given.
    const std::string shown = console::shownText(path);
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // A missing file can show as an error code or only as a not-found status, so both are tested;
    // ENOENT supplies the text when there is no code.
    if (ec || !fs::exists(status)) {
        std::cerr << fmt::format("{}: cannot read {}: {}\n", commandPath(command), shown,
                                 ec ? ec.message() : std::strerror(ENOENT));
        return std::nullopt;
    }
    // Refused before opening, because opening a pipe can block and a device may have no end.
    if (!fs::is_regular_file(status)) {
        std::cerr << fmt::format("{}: {} is not a regular file\n", commandPath(command), shown);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    midi::Bytes bytes;
    if (in) {
        // One byte beyond the most the reader takes, so that a larger file is told as such.
        bytes.resize(midi::kMaxFileBytes + 1);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // gcount is what was really read, so the buffer shrinks from the limit to the file's size.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    // A file shorter than the buffer sets both the fail and the end-of-file state, which is the
    // normal case. Failure without end-of-file means that the open or the read went wrong.
    if (!in && !in.eof()) {
        std::cerr << fmt::format("{}: cannot read {}: {}\n", commandPath(command), shown,
                                 std::strerror(errno));
        return std::nullopt;
    }
    return bytes;
}

// Gives, for example, track 2 'Lead', channel 1. The name comes from the MIDI file, so it goes
// through shownText before it reaches the terminal.
std::string voiceText(const midi::Voice& voice) {
    std::string text = fmt::format("track {}", voice.track);
    if (!voice.trackName.empty()) text += fmt::format(" '{}'", console::shownText(voice.trackName));
    return text + fmt::format(", channel {}", voice.channel);
}

// The lines after the summary: which voice it is, and what else there was.
std::string voiceSummary(const midi::Melody& melody) {
    std::string text = "from " + voiceText(melody.voice);
    if (!melody.otherVoices.empty()) {
        // At most four other voices are named: with six, the text lists four and adds 'and 2
        // more'.
        const std::size_t shown = std::min<std::size_t>(melody.otherVoices.size(), 4);
        std::string others;
        for (std::size_t i = 0; i < shown; ++i) {
            const midi::Voice& v = melody.otherVoices[i];
            others += fmt::format("{}track {} channel {}", i ? ", " : "", v.track, v.channel);
        }
        if (shown < melody.otherVoices.size()) {
            others += fmt::format(" and {} more", melody.otherVoices.size() - shown);
        }
        text += fmt::format("; notes also in {} (--track and --channel choose)", others);
    }
    // 65535 is the end word, so 65534 is the largest divisor a tone can have: 1193180 / 65534 is
    // 18.2 Hz. Each added remark begins with its own newline, and the caller ends the last line.
    if (melody.lowWords > 0) {
        text += fmt::format("\n{} words below 18.2 Hz, the lowest tone, made divisor 65534",
                            melody.lowWords);
    }
    if (melody.silenceCutWords > 0) {
        text += "\nthe silence after the last note, more than a sound holds, left out";
    }
    return text;
}

}  // namespace

bool isMidiPath(const std::string& path) {
    const auto dot = path.rfind('.');
    // A slash after the last dot means that the dot belongs to a directory, so 'songs.mid/tune' is
    // not a MIDI path.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == "mid" || ext == "midi" || ext == "smf";
}

// CLI11 writes into these fields while it parses, so the returned pointer must be kept at least
// until then. A field stays empty when its option isn't given, which is how melodyWords learns
// that the choice is its own.
std::shared_ptr<MidiVoiceOptions> addMidiVoiceOptions(CLI::App& command) {
    auto options = std::make_shared<MidiVoiceOptions>();
    command
        .add_option("--track", options->track,
                    "of a MIDI file, the track to read, from 1\n(default: the first with notes)")
        ->type_name("T")
        ->check(numberFrom(1, 65535));
    command
        .add_option("--channel", options->channel,
                    "of a MIDI file, the channel to read, 1 to 16\n(default: the first with "
                    "notes)")
        ->type_name("C")
        ->check(numberFrom(1, 16));
    return options;
}

// Reads the file, parses it, picks a melody and checks it, and only then calls writeImportedSound.
// Each earlier failure returns before that call, which leaves the bank as it was.
int importMidiSound(const CLI::App& command, const std::string& bankArgument, int number,
                    const std::string& path, const std::optional<SoundName>& name,
                    const MidiVoiceOptions& voice, bool force) {
    const std::string shown = console::shownText(path);
    auto bytes = readMidiBytes(command, path);
    if (!bytes) return kFailure;
    const midi::ReadResult read = midi::readFile(*bytes);
    if (!read.file) {
        std::cerr << fmt::format("{}: {}: {}; nothing written\n", commandPath(command), shown,
                                 console::shownText(read.error));
        return kFailure;
    }
    // The track and channel go on as optionals, and kMaxImportWords bounds the length of the
    // melody.
    const midi::MelodyResult result =
        midi::melodyWords(*read.file, {voice.track, voice.channel}, kMaxImportWords);
    if (!result.melody) {
        std::cerr << fmt::format("{}: {}: {}; nothing written\n", commandPath(command), shown,
                                 console::shownText(result.error));
        return kFailure;
    }
    // A reference into `result`, which therefore has to live until the summary is printed.
    const midi::Melody& melody = *result.melody;
    // Word middles lie about 3.4 ms, 10.3 ms and so on from the start, so a lone note from 4 to 10
    // ms covers none and leaves only zeros. all_of is also true for an empty list, so a melody
    // without words is refused here too.
    if (std::all_of(melody.words.begin(), melody.words.end(), [](auto w) { return w == 0; })) {
        std::cerr << fmt::format(
            "{}: {}: the notes of {} cover no word's middle (each is shorter "
            "than a word, {:.1f} ms); nothing written\n",
            commandPath(command), shown, voiceText(melody.voice), kWordMs);
        return kFailure;
    }
    if (!writeImportedSound(command, bankArgument, path, "the MIDI file", number, melody.words,
                            name, force)) {
        return kFailure;
    }
    // Printed only once the sound is written, so a summary on standard output means success.
    std::cout << importSummary(number, melody.words) << "\n" << voiceSummary(melody) << "\n";
    return kSuccess;
}

}  // namespace tonebank::cli
