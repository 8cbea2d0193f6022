#include <fmt/format.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <vector>

#include "bank_input.h"
#include "commands.h"
#include "playback/game_driver.h"
#include "playback/offline_renderer.h"

namespace tonebank::cli {
namespace fs = std::filesystem;
namespace {

constexpr const char* kHelp =
    "Usage: tonebank-cli export BANK [N...] -o DIR|FILE.wav [--rate HZ] [--as game|editor]\n"
    "\n"
    "Writes sounds as 16-bit WAV files: the sounds numbered N (1 to 63), or all of them. With one\n"
    "sound, -o may name the .wav file; otherwise -o is a directory (created when missing) that\n"
    "gets one file per sound, named after its number and name.\n"
    "\n"
    "  --rate HZ      sample rate, 8000 to 192000 (default 48000)\n"
    "  --as game      as the game's own driver plays the bank (the default): one word per timer\n"
    "                 period, a word 0000 silences the speaker for that word, FF FF ends\n"
    "  --as editor    exactly what the editor's playback (Enter) sounds like\n";

struct Options {
    std::string bank;
    std::vector<int> sounds;
    std::string output;
    int rateHz = 48000;
    bool asGame = true;
};

int usageError(const std::string& what) {
    std::cerr << "tonebank-cli export: " << what << " (see tonebank-cli export --help)\n";
    return kUsage;
}

std::optional<int> parseInt(const std::string& text) {
    int value = 0;
    auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (fault != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A file name from a sound's stored name: letters, digits, '-' and '_' only, so no name in a
// bank can reach outside the chosen directory or make an awkward file.
std::string fileNameFor(int number, const soundbank::SoundEntry& entry) {
    std::string name;
    for (auto b : entry.name) {
        if (b == 0) break;
        name.push_back(std::isalnum(b) || b == '-' || b == '_' ? static_cast<char>(b) : '_');
    }
    return name.empty() ? fmt::format("{:02}.wav", number)
                        : fmt::format("{:02}-{}.wav", number, name);
}

bool isWavPath(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == ".wav";
}

// Writes `samples` to `path` through a temporary file beside it, so a failed export never leaves
// a partial file under the final name.
bool writeWav(const fs::path& path, const std::vector<float>& samples, int rateHz) {
    fs::path temp = path;
    temp += fmt::format(".part-{}", ::getpid());
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(temp.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::cerr << "tonebank-cli export: cannot write " << path.string() << ": "
                  << sf_strerror(nullptr) << "\n";
        return false;
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto frames = static_cast<sf_count_t>(samples.size());
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    const bool closed = sf_close(file) == 0;
    std::error_code ec;
    if (!written || !closed) {
        fs::remove(temp, ec);
        std::cerr << "tonebank-cli export: writing " << path.string() << " failed (disk full?)\n";
        return false;
    }
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        std::cerr << "tonebank-cli export: cannot write " << path.string() << ": " << ec.message()
                  << "\n";
        return false;
    }
    return true;
}

std::optional<Options> parse(const Args& args, int& status) {
    Options options;
    status = kUsage;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 == args.size()) {
                usageError(std::string(name) + " needs a value");
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kHelp;
            status = kSuccess;
            return std::nullopt;
        } else if (arg == "-o" || arg == "--output") {
            auto v = value("-o");
            if (!v) return std::nullopt;
            options.output = *v;
        } else if (arg == "--rate") {
            auto v = value("--rate");
            if (!v) return std::nullopt;
            auto rate = parseInt(*v);
            if (!rate || *rate < 8000 || *rate > 192000) {
                usageError("--rate must be a number from 8000 to 192000");
                return std::nullopt;
            }
            options.rateHz = *rate;
        } else if (arg == "--as") {
            auto v = value("--as");
            if (!v) return std::nullopt;
            if (*v != "game" && *v != "editor") {
                usageError("--as takes game or editor");
                return std::nullopt;
            }
            options.asGame = *v == "game";
        } else if (options.bank.empty() && !arg.starts_with("-")) {
            options.bank = arg;
        } else if (auto n = parseInt(arg); n && !options.bank.empty()) {
            if (*n < 1 || *n > soundbank::kSoundCount) {
                usageError(fmt::format("there is no sound {} (sounds are 1 to 63)", *n));
                return std::nullopt;
            }
            options.sounds.push_back(*n);
        } else {
            usageError("unexpected argument '" + arg + "'");
            return std::nullopt;
        }
    }
    if (options.bank.empty()) {
        usageError("missing BANK");
        return std::nullopt;
    }
    if (options.output.empty()) {
        usageError("missing -o DIR|FILE.wav");
        return std::nullopt;
    }
    if (isWavPath(options.output) && options.sounds.size() != 1) {
        usageError("a .wav output takes exactly one sound; give a directory for several");
        return std::nullopt;
    }
    return options;
}

}  // namespace

int exportCommand(const Args& args) {
    int status = kUsage;
    auto options = parse(args, status);
    if (!options) return status;
    auto bank = loadBank(options->bank);
    if (!bank) return kFailure;

    std::vector<int> sounds = options->sounds;
    if (sounds.empty()) {
        for (int k = 1; k <= soundbank::kSoundCount; ++k) sounds.push_back(k);
    }
    const bool single = isWavPath(options->output);
    if (!single) {
        std::error_code ec;
        fs::create_directories(options->output, ec);
        if (ec) {
            std::cerr << "tonebank-cli export: cannot make directory " << options->output << ": "
                      << ec.message() << "\n";
            return kFailure;
        }
    }
    for (int k : sounds) {
        const auto& sound = bank->sound(k);
        std::vector<float> samples =
            options->asGame ? playback::renderEvents(playback::gameDriverEvents(sound.sampleData),
                                                     options->rateHz)
                            : playback::renderOffline(sound.sampleData, options->rateHz);
        fs::path path = single ? fs::path(options->output)
                               : fs::path(options->output) / fileNameFor(k, sound.entry);
        if (!writeWav(path, samples, options->rateHz)) return kFailure;
        std::cout << path.string() << "\n";
    }
    return kSuccess;
}

}  // namespace tonebank::cli
