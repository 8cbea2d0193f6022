/*
 * Two commands that print to standard output: listCommand prints a table row or JSON object for
 * each sound of a bank, and checkCommand prints a line for each problem found in a bank file. Both
 * go through the arguments first, then read the file, then print, and each stage can end the
 * command with its own exit status. The listing works on the bank that loadBank builds, while the
 * check works on the bytes from readBankFile and so doesn't depend on loadBank accepting them.
 */
#include <fmt/format.h>

#include <iostream>
#include <optional>

#include "bank_input.h"
#include "commands.h"
#include "soundbank/check.h"

namespace tonebank::cli {
namespace {

// One word lasts one rest: 8192 timer input clocks.
constexpr double kWordMs = 8192.0 * 1000.0 / 1193180.0;

std::string printableName(const soundbank::SoundEntry& entry) {
    std::string name;
    // NULs become spaces rather than ending the name, so the text keeps the full width of the
    // field and the table columns stay aligned.
    for (auto b : entry.name) name.push_back(b == 0 ? ' ' : static_cast<char>(b));
    return name;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // The bytes are taken as unsigned: with a signed char, those from 128 up would be negative and
    // would be formatted as negative numbers.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c >= 127) {
            out += fmt::format("\\u{:04x}", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The arguments of a command that takes one BANK and, where `json` is given, --json. Nothing
// when the command is done already: after --help (status 0) or a usage error (status 2).
std::optional<std::string> bankArgument(const Args& args, const char* command, const char* help,
                                        bool* json, int& status) {
    std::string path;
    for (const auto& arg : args) {
        // With a null `json`, --json falls through to the last branch and is refused, since it
        // begins with a dash.
        if (json && arg == "--json") {
            *json = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << help;
            status = kSuccess;
            return std::nullopt;
        } else if (path.empty() && !arg.starts_with("-")) {
            // An empty path means that none was given yet, so a second plain argument is refused
            // below, and an empty argument ends as a missing BANK.
            path = arg;
        } else {
            std::cerr << "tonebank-cli " << command << ": unexpected argument '" << arg << "'\n";
            status = kUsage;
            return std::nullopt;
        }
    }
    if (path.empty()) {
        std::cerr << "tonebank-cli " << command << ": missing BANK (see tonebank-cli " << command
                  << " --help)\n";
        status = kUsage;
        return std::nullopt;
    }
    return path;
}

}  // namespace

int listCommand(const Args& args) {
    bool json = false;
    int status = kSuccess;
    auto path =
        bankArgument(args, "list",
                     "Usage: tonebank-cli list [--json] BANK\n\n"
                     "Lists the bank's sounds: number, name, attr1, attr2, samples and the\n"
                     "duration in milliseconds as the editor plays it.\n",
                     &json, status);
    // Here status is kSuccess after --help and kUsage after an error that bankArgument has
    // printed.
    if (!path) return status;
    auto bank = loadBank(*path);
    if (!bank) return kFailure;

    if (json)
        std::cout << "[\n";
    else
        std::cout << fmt::format("{:>2}  {:<12}  {:>5}  {:>5}  {:>7}  {:>8}\n", "#", "name",
                                 "attr1", "attr2", "samples", "ms");
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        const auto& sound = bank->sound(k);
        long length = static_cast<long>(sound.sampleData.size());
        // The last word is the end mark and isn't counted: 10 or 11 bytes give 4 samples. With 0
        // or 1 byte the sum is -1, which the max turns into 0.
        long samples = std::max(0L, length / 2 - 1);
        // The time follows playedWords, not the sample count above; 100 played words take about
        // 686.6 ms.
        double ms = static_cast<double>(playedWords(sound.sampleData)) * kWordMs;
        std::string name = printableName(sound.entry);
        if (json) {
            std::cout << fmt::format(
                "  {{\"number\": {}, \"name\": {}, \"attr1\": {}, \"attr2\": {}, \"samples\": {}, "
                "\"ms\": {:.1f}}}{}\n",
                k, jsonString(name), sound.entry.attr1, sound.entry.attr2, samples, ms,
                k < soundbank::kSoundCount ? "," : "");
        } else {
            std::cout << fmt::format("{:>2}  {:<12}  {:>5}  {:>5}  {:>7}  {:>8.1f}\n", k, name,
                                     sound.entry.attr1, sound.entry.attr2, samples, ms);
        }
    }
    if (json) std::cout << "]\n";
    return kSuccess;
}

int checkCommand(const Args& args) {
    std::string path;
    for (const auto& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout
                << "Usage: tonebank-cli check BANK\n\n"
                   "Reports every problem a reader of the bank would meet, one line each with\n"
                   "the sound number and byte offset. Exit status 1 when there is any.\n";
            return kSuccess;
        } else if (path.empty() && !arg.starts_with("-")) {
            path = arg;
        } else {
            std::cerr << "tonebank-cli check: unexpected argument '" << arg << "'\n";
            return kUsage;
        }
    }
    if (path.empty()) {
        std::cerr << "tonebank-cli check: missing BANK (see tonebank-cli check --help)\n";
        return kUsage;
    }
    auto bytes = readBankFile(path);
    if (!bytes) return kFailure;
    auto problems = soundbank::checkBankFile(*bytes);
    for (const auto& p : problems) {
        // Sound number 0 marks a problem of the file as a whole, as sounds are numbered from 1.
        std::string where = p.sound ? fmt::format("sound {}", p.sound) : std::string("file");
        std::cout << fmt::format("{}: {}, byte {}: {}\n", path, where, p.offset, p.text);
    }
    if (problems.empty()) std::cout << path << ": no problems\n";
    // Problems found give the same status as a file that can't be read; the printed lines tell the
    // two apart.
    return problems.empty() ? kSuccess : kFailure;
}

}  // namespace tonebank::cli
