// tonebank-cli import: a sound from a recording, read word by word on the grid found in it.
#include <fcntl.h>
#include <fmt/format.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "analysis/word_reader.h"
#include "arguments.h"
#include "bank_input.h"
#include "command.h"
#include "console/shown_text.h"
#include "midi_files.h"
#include "sound_file_problem.h"
#include "sound_import.h"
#include "soundbank/word_timing.h"

namespace tonebank::cli {
namespace {

// The text spells out the rate limits that readRecording enforces, so a change of those constants
// must be made here too. setUp adds the MIDI help after it.
constexpr const char* kDescription =
    "Makes sound N of BANK from a recording: any WAV that libsndfile reads, mono or stereo\n"
    "(the channels are mixed), 8 to 192 kHz. The recording is read in words of 8192/1193180 s\n"
    "(6.9 ms) on a grid found in the audio: the restarts of the speaker's square wave, which\n"
    "the game starts afresh on every word, place it however the recording starts (leading\n"
    "silence, a start cut inside a word, a capture's clock a little off); --offset sets it by\n"
    "hand. A square wave's word is read from its edges, exactly for a divisor up to 8192 and\n"
    "within 1 up to 16382; a word held high all through (a divisor of 16383 or more, under\n"
    "73 Hz) comes back as 16383. A pure tone is read from a sinusoid fitted to its word (down\n"
    "to about 90 Hz); other sound by its period (YIN), over two to four words where a steady\n"
    "tone outlasts one. A word 70 dB below the recording's tones is off; one with sound but\n"
    "no clear pitch is off too, and the summary says why: too quiet, several voices or noise,\n"
    "or too low to tell in one word.\n"
    "\n"
    "An export ('export --as game') with its layout intact keeps its length, silent words at\n"
    "either end included; any other recording runs from its first tone word to its last, and\n"
    "the summary says so. The bank is written as 'build' writes it.\n"
    "\n"
    "What converts well: the game's own exports and captures of it, one voice with a clear\n"
    "pitch, a whistle, a flute, a synthesiser lead. Chords, noise, drums and speech come out\n"
    "as a wandering tone or silence.";

// Both limits are themselves accepted. The message in readRecording repeats the numbers as plain
// text and has to follow any change.
constexpr int kLowestRateHz = 8000;
constexpr int kHighestRateHz = 192000;

// CLI11 writes the parsed values straight into these fields. The optional ones stay empty when
// their option is not given, which is how the code tells "not given" from any value.
struct Options {
    std::string bank;
    int sound = 0;
    std::string wav;
    std::optional<std::string> name;
    std::optional<double> offsetMs;
    bool force = false;
};

// One sample per frame, the mean of the frame's channels, at the file's own rate.
struct Recording {
    std::vector<float> mono;
    int rateHz = 0;
};

// The recording with its channels mixed, or nothing after printing why.
std::optional<Recording> readRecording(const CLI::App& command, const std::string& path,
                                       std::size_t maxFramesPerRate) {
    // Returns the empty result as well as printing, so each failing step can end the function with
    // a single return.
    auto cannotRead = [&](const std::string& why) -> std::optional<Recording> {
        std::cerr << fmt::format("{}: cannot read {}: {}\n", commandPath(command),
                                 console::shownText(path), why);
        return std::nullopt;
    };
    // Opened here, so that a missing file or a FIFO is said plainly and never waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return cannotRead(std::strerror(errno));
    // Closed last, after the library is done with it.
    const std::unique_ptr<const int, void (*)(const int*)> descriptor(
        &fd, [](const int* open) { ::close(*open); });
    // The check is made on the open descriptor, not on the path, so it is about the very file that
    // is read next. Directories, devices and FIFOs end here.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return cannotRead("it is not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // libsndfile wants the format field at zero when it opens a file for reading, hence the
    // braces.
    SF_INFO info{};
    // Cleared so that the errno handed to soundFileProblem cannot be left over from an earlier
    // call.
    errno = 0;
    // SF_FALSE leaves the descriptor's closing to us, so sf_close does not close it a second time.
    // As closer is declared after descriptor, it is destroyed first, and the library is finished
    // before the descriptor goes.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    // With no handle to ask, a null argument gets the error of the failed open.
    if (!file) return cannotRead(soundFileProblem(sf_error(nullptr), errno));
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(file, sf_close);
    if (info.samplerate < kLowestRateHz || info.samplerate > kHighestRateHz) {
        std::cerr << fmt::format("{}: {} is at {} Hz; import takes 8000 to 192000 Hz\n",
                                 commandPath(command), console::shownText(path), info.samplerate);
        return std::nullopt;
    }
    // Frames per unit of rate are seconds, so the limit grows with the rate: 10 at 44100 Hz allows
    // 441000 frames. The test comes before any sample is decoded.
    const auto maxFrames = static_cast<sf_count_t>(maxFramesPerRate) * info.samplerate;
    if (info.frames > maxFrames) {
        std::cerr << fmt::format("{}: {} lasts {:.1f} s; a sound holds {:.1f} s at most\n",
                                 commandPath(command), console::shownText(path),
                                 static_cast<double>(info.frames) / info.samplerate,
                                 static_cast<double>(maxFramesPerRate));
        return std::nullopt;
    }
    Recording recording;
    recording.rateHz = info.samplerate;
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> block(4096 * channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(file, block.data(), 4096);
        // Zero means the end of the data or a read error; the sf_error check after the loop tells
        // them apart, so that a recording broken off midway is not taken as whole.
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c) {
                // Samples are interleaved by frame: in stereo, frame 2 has its channels at 4 and
                // 5.
                sum += block[static_cast<std::size_t>(i) * channels + c];
            }
            // Dividing by the channel count keeps the mix in the range of a single channel: 1.0
            // and 0.0 give 0.5, and mono is unchanged.
            recording.mono.push_back(sum / static_cast<float>(channels));
        }
    }
    if (sf_error(file) != SF_ERR_NO_ERROR)
        return cannotRead(soundFileProblem(sf_error(file), errno));
    return recording;
}

// Word numbers as short ranges: "3-5, 9, 12".
std::string wordRanges(const std::vector<std::size_t>& numbers) {
    // Expects ascending numbers, as summary collects them. For 3, 4, 5, 9, 12 the inner loop
    // carries j from the 3 to the 5 and "3-5" is written; i then moves to the 9, which stands
    // alone, as does the 12.
    std::string out;
    constexpr std::size_t kMostRanges = 6;
    std::size_t ranges = 0;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        // Tested only when another range is waiting, so exactly six ranges end without the dots.
        if (ranges == kMostRanges) {
            out += ", ...";
            break;
        }
        if (!out.empty()) out += ", ";
        out +=
            j == i ? fmt::format("{}", numbers[i]) : fmt::format("{}-{}", numbers[i], numbers[j]);
        ++ranges;
        i = j + 1;
    }
    return out;
}

// Reads unclear[k] for each word k, so that list must be at least as long as the words.
std::string summary(int number, const analysis::Reading& reading) {
    const auto& words = reading.words;
    std::string out = importSummary(number, words) + "\n";
    out += fmt::format("  first word at {:.2f} ms; {}\n", reading.firstWordMs,
                       reading.wholeLayout
                           ? "an export's whole layout, silent words at either end kept"
                           : "from the first tone word to the last, the silence around dropped");
    // 1e-5 is 0.001 %, the last digit the line prints; a smaller difference would show as next to
    // nothing. A ratio of 1.0002 prints as +0.020 %.
    if (std::abs(reading.rateRatio - 1.0) > 1e-5) {
        out += fmt::format("  the recording's clock runs {:+.3f} % against the timer's\n",
                           (reading.rateRatio - 1.0) * 100.0);
    }
    struct Reason {
        analysis::Unclear kind;
        std::string text;
    };
    // The lines come out in this order, and a kind of Unclear that is not in the table goes
    // unreported.
    const Reason reasons[] = {
        {analysis::Unclear::tooQuiet, "too quiet to tell"},
        {analysis::Unclear::severalVoices, "no single pitch (several voices or noise)"},
        {analysis::Unclear::tooLow,
         fmt::format("too low to tell in one word (below {:.0f} Hz)", analysis::lowestOneWordHz())},
    };
    for (const Reason& reason : reasons) {
        std::vector<std::size_t> numbers;
        for (std::size_t k = 0; k < words.size(); ++k) {
            // Indexes start at 0, the printed word numbers at 1.
            if (reading.unclear[k] == reason.kind) numbers.push_back(k + 1);
        }
        if (numbers.empty()) continue;
        out += fmt::format("  off, {}: {} word{} ({})\n", reason.text, numbers.size(),
                           numbers.size() == 1 ? "" : "s", wordRanges(numbers));
    }
    return out;
}

// The arguments are checked before the recording is read, and the bank is written only after every
// check on the words has passed, so a refused import leaves it untouched.
int importSound(const CLI::App& command, const Options& options) {
    if (isStandardStream(options.bank)) return refuseWrittenStandardStream(command);
    std::optional<SoundName> name;
    if (options.name) {
        std::string error;
        name = cp437Name(*options.name, error);
        if (!name) return usageError(command, error);
    }
    // Whole seconds, rounded down and one added, so the limit is never shorter than the longest
    // sound: 60.7 s of words would give 61, and 60.0 s would too. The exact test is the word count
    // further down.
    const auto maxSeconds = static_cast<std::size_t>(kMaxImportWords * soundbank::kWordSeconds) + 1;
    auto recording = readRecording(command, options.wav, maxSeconds);
    if (!recording) return kFailure;

    analysis::ReadOptions readOptions;
    readOptions.offsetMs = options.offsetMs;
    const analysis::Reading reading =
        analysis::readWords(recording->mono, recording->rateHz, readOptions);
    const std::vector<std::uint16_t>& words = reading.words;
    // A word of 0 is silence. all_of is also true for an empty list, so a reading without words
    // stops here as well.
    if (std::all_of(words.begin(), words.end(), [](std::uint16_t w) { return w == 0; })) {
        std::cerr << fmt::format("{}: {} holds no word with a clear pitch; nothing written\n",
                                 commandPath(command), console::shownText(options.wav));
        return kFailure;
    }
    // Needed despite the limit on seconds, whose slack of up to one second is room for about 145
    // more words.
    if (words.size() > kMaxImportWords) {
        std::cerr << fmt::format("{}: {} makes {} words; a sound holds {} at most\n",
                                 commandPath(command), console::shownText(options.wav),
                                 words.size(), kMaxImportWords);
        return kFailure;
    }

    if (!writeImportedSound(command, options.bank, options.wav, "the recording", options.sound,
                            words, name, options.force)) {
        return kFailure;
    }
    // Printed only once the write has succeeded, so the summary does not describe a sound that was
    // not stored.
    std::cout << summary(options.sound, reading);
    return kSuccess;
}

RunFunction setUp(CLI::App& command) {
    // CLI11 keeps references to these fields and fills them after setUp has returned. The returned
    // function holds a copy of the pointer, which keeps them alive until it runs.
    auto options = std::make_shared<Options>();
    command.description(std::string(kDescription) + "\n\n" + kMidiImportHelp);
    addBankArgument(command, options->bank);
    // Names without dashes are positional and are filled in the order they are added, so N has to
    // come before FILE.
    command.add_option("N", options->sound, "the sound to make, 1 to 63")
        ->required()
        ->check(oneSoundNumber());
    command.add_option("FILE", options->wav, "the recording (.wav), or a MIDI file (.mid)")
        ->required();
    command.add_option("--name", options->name, "the sound's new name, up to 12 characters")
        ->type_name("NAME");
    command.add_flag("--force", options->force,
                     "write into BANK even when it is plainly not a bank\n(a text, a picture)");
    command
        .add_option("--offset", options->offsetMs,
                    "where word 0 begins, in milliseconds from the start\n"
                    "(default: found in the audio)")
        ->type_name("MS")
        ->check(decimalFrom(0, 600000));
    auto voice = addMidiVoiceOptions(command);
    return [&command, options, voice] {
        // The kind of file is known only after parsing, so the options of both kinds are
        // registered and those that do not fit the file are refused here, not silently ignored.
        if (!isMidiPath(options->wav)) {
            if (voice->track || voice->channel) {
                return usageError(command, "--track and --channel choose a voice of a MIDI file");
            }
            return importSound(command, *options);
        }
        if (options->offsetMs) return usageError(command, "--offset is for recordings");
        // importSound makes these same checks for recordings; a MIDI file does not pass through
        // it, so they are made here before importMidiSound runs.
        if (isStandardStream(options->bank)) return refuseWrittenStandardStream(command);
        std::optional<SoundName> name;
        if (options->name) {
            std::string error;
            name = cp437Name(*options->name, error);
            if (!name) return usageError(command, error);
        }
        return importMidiSound(command, options->bank, options->sound, options->wav, name, *voice,
                               options->force);
    };
}

// Initialising this constant is what registers the command, at program start. Nothing reads its
// value, hence maybe_unused.
[[maybe_unused]] const bool kRegistered = registerCommand(
    {"import", "a sound from a WAV recording, read word by word, or a MIDI file", setUp});

}  // namespace
}  // namespace tonebank::cli
