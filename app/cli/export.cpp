// tonebank-cli export: sounds as WAV files, rendered as the game or the editor plays them, or as
// MIDI files.
#include <fmt/format.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "arguments.h"
#include "bank_input.h"
#include "command.h"
#include "console/shown_text.h"
#include "midi_files.h"
#include "playback/game_driver.h"
#include "playback/synthesis/offline_renderer.h"
#include "sound_file_problem.h"
#include "soundbank/file_ops.h"
#include "soundbank/temp_file.h"

namespace tonebank::cli {
namespace fs = std::filesystem;
namespace {

// Turns sounds of a bank into WAV or MIDI files, or into one such file on standard output.
// exportSounds settles the format and the kind of output first, refuses combinations that don't
// fit, and then loads the bank. For WAV each sound is rendered to float samples, which go to a
// temporary file that takes the final name once complete, or to a buffer in memory when they are
// meant for standard output. MIDI skips the rendering and is made from the bank itself.
constexpr const char* kDescription =
    "Writes sounds as 16-bit WAV files, or as MIDI files (below): the sounds numbered N, or all\n"
    "of them. With one sound, -o may name the .wav or .mid file, or be - for standard output;\n"
    "otherwise -o is a directory (created when missing) that gets one file per sound, named\n"
    "after its number and name. A single file that exists and is not a regular file (a FIFO,\n"
    "a symbolic link, a device) is refused.";

// Bound to the command line by setUp. An empty `sounds` means all of them, and `as` is "game" or
// the editor's way of playing.
struct Options {
    std::string bank;
    std::vector<int> sounds;
    std::string output;
    int rateHz = 48000;
    std::string as = "game";
    std::optional<std::string> format;  // wav or midi; by default from -o
};

// A file name from a sound's stored name: letters, digits, '-' and '_' only, so no name in a
// bank can reach outside the chosen directory or make an awkward file.
std::string fileNameFor(int number, const soundbank::SoundEntry& entry, const char* extension) {
    std::string name;
    // The name ends at its first NUL. Each other character becomes an underscore, so sound 7 named
    // "Go Up!" gives "07-Go_Up_.wav". Two names may become alike this way, but the number in front
    // keeps the files apart.
    for (auto b : entry.name) {
        if (b == 0) break;
        name.push_back(std::isalnum(b) || b == '-' || b == '_' ? static_cast<char>(b) : '_');
    }
    // A sound without a name gets its number alone, such as "07.wav".
    return name.empty() ? fmt::format("{:02}{}", number, extension)
                        : fmt::format("{:02}-{}{}", number, name, extension);
}

bool isWavPath(const std::string& path) {
    // A shorter path would make the subtraction below wrap round, and substr would throw.
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == ".wav";
}

// Writes `samples` to `path` through a temporary file made beside it with O_EXCL, so that a failed
// export never leaves a partial file under the final name and no link planted in a shared folder
// can take the write elsewhere.
bool writeWav(const fs::path& path, const std::vector<float>& samples, int rateHz) {
    soundbank::FileOps& ops = soundbank::systemFileOps();
    const std::string shown = console::shownText(path.string());
    // Returns false so that each failing step can report and leave in one statement. The calls
    // below return 0 for success or an errno value.
    auto cannotWrite = [&shown](const std::string& why) {
        std::cerr << "tonebank-cli export: cannot write " << shown << ": " << why << "\n";
        return false;
    };
    soundbank::TempFile temp(ops);
    if (int error = temp.create(path)) return cannotWrite(std::strerror(error));
    // Set while the file still has its temporary name, so that it has its proper mode from the
    // moment it appears under the final one.
    if (int error = ops.changeMode(temp.fd(), soundbank::newFileMode())) {
        return cannotWrite(std::strerror(error));
    }
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The descriptor stays the temporary's: the library does not close it.
    errno = 0;
    SNDFILE* file = sf_open_fd(temp.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!file) return cannotWrite(soundFileProblem(sf_error(nullptr), errno));
    // Samples beyond full scale are held at the limit; without this the conversion to 16 bits
    // could wrap a loud peak round to the opposite sign.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // With one channel a frame is one sample, so the vector's size is the frame count.
    const auto frames = static_cast<sf_count_t>(samples.size());
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    // Closed even after a short write, to free the handle, and before the sync, because closing
    // completes the header's sizes.
    const bool closed = sf_close(file) == 0;
    // The data must be on the disk before the file takes its final name; otherwise a crash could
    // leave that name on an incomplete file.
    if (!written || !closed || ops.sync(temp.fd()) != 0) {
        std::cerr << "tonebank-cli export: writing " << shown << " failed (disk full?)\n";
        return false;
    }
    if (int error = temp.placeAt(path)) return cannotWrite(std::strerror(error));
    // placeAt has succeeded, so the descriptor is taken back from the temporary and closed here.
    ops.close(temp.release());
    return true;
}

// A WAV file held in memory, for standard output, which can't be sought back to fill in the
// header's sizes as a file can.
struct MemoryFile {
    std::string bytes;
    // Where the next read or write begins. It may lie past the end of `bytes` after a seek.
    sf_count_t at = 0;
};

// This and the four functions below are libsndfile's virtual file callbacks; the untyped pointer
// is the MemoryFile given to sf_open_virtual.
sf_count_t memoryLength(void* file) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(file)->bytes.size());
}
// An offset counts from the current place, the end or, for any other `whence`, the start. From 10,
// a step of -4 gives 6 and a step of -20 stops at 0. Going past the end is allowed, and
// memoryWrite fills the gap with zeros.
sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? file->at
                            : whence == SEEK_END ? memoryLength(user)
                                                 : 0;
    file->at = std::max<sf_count_t>(0, base + offset);
    return file->at;
}
sf_count_t memoryRead(void* to, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    // Reads no more than is left: at 96 of 100 bytes, a request for 8 gets 4. Past the end the
    // difference is negative and is raised to 0.
    const sf_count_t n = std::clamp<sf_count_t>(memoryLength(user) - file->at, 0, count);
    std::memcpy(to, file->bytes.data() + file->at, static_cast<std::size_t>(n));
    file->at += n;
    return n;
}
sf_count_t memoryWrite(const void* from, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const auto at = static_cast<std::size_t>(file->at);
    // Grows the buffer but never shrinks it. When the library goes back to fill in the header,
    // writing 4 bytes at offset 4 of 1000 replaces them in place and the length stays 1000.
    if (file->bytes.size() < at + static_cast<std::size_t>(count)) {
        file->bytes.resize(at + static_cast<std::size_t>(count));
    }
    std::memcpy(file->bytes.data() + at, from, static_cast<std::size_t>(count));
    file->at += count;
    return count;
}
sf_count_t memoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->at;
}

// Writes `samples` as a WAV file to standard output.
bool writeWavToStandardOutput(const std::vector<float>& samples, int rateHz) {
    // The functions are matched by position, so their order must be that of the struct's members:
    // length, seek, read, write, tell.
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    // Has to live until sf_close, which still writes the header through the callbacks.
    MemoryFile memory;
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) {
        std::cerr << "tonebank-cli export: cannot make the WAV file: "
                  << soundFileProblem(sf_error(nullptr), errno) << "\n";
        return false;
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto frames = static_cast<sf_count_t>(samples.size());
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    // The close stands first in the condition so that it runs even when the write fell short.
    if (sf_close(file) != 0 || !written) {
        std::cerr << "tonebank-cli export: cannot make the WAV file\n";
        return false;
    }
    // Sent after the close, when the header is final; a failure before this point leaves standard
    // output untouched.
    std::cout.write(memory.bytes.data(), static_cast<std::streamsize>(memory.bytes.size()));
    return true;
}

// The sound as the game or the editor plays it, at the chosen rate.
std::vector<float> rendered(const soundbank::Sound& sound, const Options& options) {
    // Any choice but "game" renders as the editor does. The game's way first turns the words into
    // driver events and then renders those.
    return options.as == "game" ? playback::renderEvents(
                                      playback::gameDriverEvents(sound.sampleData), options.rateHz)
                                : playback::renderOffline(sound.sampleData, options.rateHz);
}

int exportSounds(const CLI::App& command, const Options& options) {
    const bool toStandardOutput = isStandardStream(options.output);
    // An explicit --format wins over the ending of -o. Standard output has no ending, so MIDI
    // there needs the option.
    const bool midi = options.format ? *options.format == "midi" : isMidiPath(options.output);
    // True when the output is one file or stream; otherwise the path is taken as a directory.
    const bool single =
        toStandardOutput || (midi ? isMidiPath(options.output) : isWavPath(options.output));
    // Naming no sounds means all of them, so an empty list is refused here too. From here on a
    // single output has exactly one sound.
    if (single && options.sounds.size() != 1) {
        return usageError(command, fmt::format("{} takes exactly one sound; give a directory for "
                                               "several",
                                               toStandardOutput ? "-o - (standard output)"
                                               : midi           ? "a MIDI output"
                                                                : "a .wav output"));
    }
    // Without this test the .mid path would be taken for a directory, and WAV files put inside it.
    if (!midi && isMidiPath(options.output)) {
        return usageError(command, "--format wav writes WAV files, not a .mid file");
    }
    // The parser's count tells a --rate that was given from the default, even when both are 48000.
    if (midi && (options.as != "game" || command.count("--rate") > 0)) {
        return usageError(command,
                          "a MIDI file takes no --rate and plays 'off' as the game "
                          "does (--as game)");
    }
    // Tested before the bank is loaded, so an output that must be refused costs no work.
    if (single && !toStandardOutput && !outputMayBeWritten(command, options.output)) {
        return kFailure;
    }
    auto bankPath = bankToRead(command, options.bank);
    if (!bankPath) return kFailure;
    auto bank = loadBank(bankPath->string());
    if (!bank) return kFailure;

    std::vector<int> sounds = options.sounds;
    if (sounds.empty()) {
        for (int k = 1; k <= soundbank::kSoundCount; ++k) sounds.push_back(k);
    }
    // Worked out from the whole bank, not from the chosen sounds, and used for each file of the
    // run.
    const int bendRange = midi ? midiBendRange(*bank) : 0;
    // Both branches return, so the path lines printed further down never mix with the sound data
    // on standard output.
    if (toStandardOutput) {
        if (midi) {
            const soundbank::Bytes bytes = midiSoundBytes(*bank, sounds.front(), bendRange);
            std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<std::streamsize>(bytes.size()));
            return kSuccess;
        }
        return writeWavToStandardOutput(rendered(bank->sound(sounds.front()), options),
                                        options.rateHz)
                   ? kSuccess
                   : kFailure;
    }
    if (!single) {
        // Taking an error code keeps this from throwing; a directory that already exists is not an
        // error.
        std::error_code ec;
        fs::create_directories(options.output, ec);
        if (ec) {
            std::cerr << "tonebank-cli export: cannot make directory "
                      << console::shownText(options.output) << ": " << ec.message() << "\n";
            return kFailure;
        }
    }
    // The first failure ends the loop, and files finished before it stay. Each path is printed
    // after its file is written, so the list names finished files.
    for (int k : sounds) {
        const auto& sound = bank->sound(k);
        fs::path path =
            single ? fs::path(options.output)
                   : fs::path(options.output) / fileNameFor(k, sound.entry, midi ? ".mid" : ".wav");
        if (midi) {
            if (!writeMidiSound(command, path, *bank, k, bendRange)) return kFailure;
            std::cout << console::shownText(path.string()) << "\n";
            continue;
        }
        std::vector<float> samples = rendered(sound, options);
        if (!writeWav(path, samples, options.rateHz)) return kFailure;
        std::cout << console::shownText(path.string()) << "\n";
    }
    return kSuccess;
}

RunFunction setUp(CLI::App& command) {
    // The options below are bound to this object, which the returned function keeps alive until
    // the parser has filled it and the export has run.
    auto options = std::make_shared<Options>();
    command.description(std::string(kDescription) + "\n\n" + kMidiExportHelp);
    addBankArgument(command, options->bank);
    addSoundNumbers(command, options->sounds,
                    "the sounds to export (default: all): numbers from 1 to\n63, lists and ranges "
                    "such as 1-5,9,63");
    command
        .add_option("-o,--output", options->output,
                    "the directory, or the .wav or .mid file, or - for\nstandard output")
        ->required()
        ->type_name("DIR|FILE.wav|FILE.mid")
        ->check(namesAFile());
    // For CLI11 an empty result accepts the value, and any other text is the error message.
    const CLI::Validator wavOrMidi(
        [](std::string& value) -> std::string {
            if (value == "wav" || value == "midi") return {};
            return fmt::format("'{}' is neither wav nor midi", console::clippedText(value));
        },
        "");
    command
        .add_option("--format", options->format,
                    "wav or midi (default: midi for a .mid file, else wav)")
        ->type_name("wav|midi")
        ->check(wavOrMidi);
    // exportSounds asks for this option by its name, so a change of name must be made there as
    // well.
    command.add_option("--rate", options->rateHz, "sample rate, 8000 to 192000 (default 48000)")
        ->type_name("HZ")
        ->check(numberFrom(8000, 192000));
    addPlaybackChoice(command, options->as,
                      "game (the default): as the game's own driver plays\n"
                      "the bank: one word per timer period, a word 0000\n"
                      "silences the speaker for that word, FF FF ends;\n"
                      "editor: exactly what the editor's playback (Enter)\n"
                      "sounds like");
    return [&command, options] { return exportSounds(command, *options); };
}

[[maybe_unused]] const bool kRegistered = registerCommand(
    {"export", "sounds as WAV files, as the game or the editor plays them, or MIDI", setUp});

}  // namespace
}  // namespace tonebank::cli
