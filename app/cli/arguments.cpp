/*
 * Turns command-line words into checked values for the subcommands, and prints the refusals they
 * share. Small strict parsers set an error text, and the CLI11 validators and callbacks hand that
 * text to the library, so a bad word becomes a parse error. Sound numbers take one path: a list is
 * split at its commas, each end of a range is checked against the bank's range, and the numbers
 * are appended in the order typed. Bank arguments are resolved later, by one route for banks that
 * are read, where "-" passes, and another for banks that are written, where it is refused.
 */
#include "arguments.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>

#include "console/shown_text.h"
#include "soundbank/sound_bank.h"

namespace tonebank::cli {
namespace fs = std::filesystem;
namespace {

// The cast is needed because std::isdigit is undefined for a negative char, which a byte above
// 0x7F may be. Empty text needs its own test, since all_of answers true for it.
bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// `text` as a whole number from `low` to `high`, or nothing with `error` set: "out of range" with
// the range for a number past it, "not a number" for anything else.
std::optional<long> numberIn(std::string_view text, long low, long high, std::string& error) {
    long value = 0;
    auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars would also take a minus sign, so isDigits refuses "-5" here whatever the range. A
    // number too big for a long passes this test, as its end still lies after the last digit, and
    // is reported as out of range below.
    if (!isDigits(text) || (fault != std::errc{} && fault != std::errc::result_out_of_range) ||
        end != text.data() + text.size()) {
        error = fmt::format("'{}' is not a number from {} to {}", console::clippedText(text), low,
                            high);
        return std::nullopt;
    }
    // After an overflow `value` is still 0, which may lie inside the range, so the fault has to be
    // tested too.
    if (fault == std::errc::result_out_of_range || value < low || value > high) {
        error = fmt::format("{} is out of range: {} to {}", console::clippedText(text), low, high);
        return std::nullopt;
    }
    return value;
}

std::optional<int> soundNumber(std::string_view text, std::string& error) {
    if (isDigits(text)) {
        auto value = numberIn(text, 1, soundbank::kSoundCount, error);
        // Replaces numberIn's wording with one that speaks of sounds: "64" and "0" get this
        // message, "6x" the one further down. Leading zeros pass, so "007" is sound 7.
        if (!value) {
            error = fmt::format("sound {} is out of range: sounds are 1 to {}",
                                console::clippedText(text), soundbank::kSoundCount);
        }
        return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
    }
    error = fmt::format("'{}' is not a sound number", console::clippedText(text));
    return std::nullopt;
}

// The edits that turn `a` into `b`: a letter put in, taken out, changed, or two side by side
// swapped.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the cost of turning the first i letters of `a` into the first j of `b`. The first
    // column is all removals and the first row all insertions; every other cell builds on cells
    // already filled.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // A swap costs one edit, so "ilst" is 1 away from "list" instead of 2. Both indexes
            // must be past 1, or the look two cells back would leave the table.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

// CLI11 keeps a reference to `path` and fills it while parsing, so the string must outlive the
// parse.
CLI::Option* addBankArgument(CLI::App& command, std::string& path) {
    return command
        .add_option("BANK", path,
                    "the bank file, or a folder holding SOUNDS.CK1; - for\nstandard input")
        ->required();
}

CLI::Option* addBankOrTextArgument(CLI::App& command, std::string& path) {
    return command
        .add_option("BANK", path,
                    "the bank file, or a folder holding SOUNDS.CK1, or a\nbank's text (as dump "
                    "writes it); - for standard input")
        ->required();
}

CLI::Option* addBankArguments(CLI::App& command, std::vector<std::string>& paths) {
    return command
        .add_option("BANK", paths,
                    "the bank file, or a folder holding SOUNDS.CK1, for\neach bank; - for standard "
                    "input")
        ->required();
}

CLI::Option* addSoundNumbers(CLI::App& command, std::vector<int>& sounds,
                             const std::string& description) {
    // The callback holds `sounds` by reference, so the vector must outlive the parse. Duplicates
    // are kept: "3,3" stores sound 3 twice.
    auto store = [&sounds](const std::vector<std::string>& texts) {
        sounds.clear();
        for (const auto& text : texts) {
            std::string error;
            auto numbers = parseSoundList(text, error);
            if (!numbers) throw CLI::ValidationError(error);
            sounds.insert(sounds.end(), numbers->begin(), numbers->end());
        }
    };
    return command.add_option_function<std::vector<std::string>>("N", store, description);
}

CLI::Option* addPlaybackChoice(CLI::App& command, std::string& as, const std::string& description) {
    // For CLI11 an empty string from a validator means the value passed, and any other string is
    // the error.
    const CLI::Validator gameOrEditor(
        [](std::string& value) -> std::string {
            if (value == "game" || value == "editor") return {};
            return fmt::format("'{}' is neither game nor editor", console::clippedText(value));
        },
        "");
    return command.add_option("--as", as, description)
        ->type_name("game|editor")
        ->check(gameOrEditor);
}

CLI::Validator numberFrom(long low, long high) {
    return CLI::Validator(
        [low, high](std::string& value) -> std::string {
            std::string error;
            return numberIn(value, low, high, error) ? std::string() : error;
        },
        "");
}

CLI::Validator decimalFrom(double low, double high) {
    return CLI::Validator(
        [low, high](std::string& value) -> std::string {
            double number = 0;
            // Unlike numberIn, this takes a sign, a fraction and an exponent, so "-0.5" can pass
            // where the range allows it. Trailing characters, as in "5ms", are refused.
            auto [end, fault] = std::from_chars(value.data(), value.data() + value.size(), number);
            const std::string shown = console::clippedText(value);
            if (value.empty() || end != value.data() + value.size() ||
                (fault != std::errc{} && fault != std::errc::result_out_of_range)) {
                return fmt::format("'{}' is not a number from {} to {}", shown, low, high);
            }
            // The range test is written as a negation so that "nan", which from_chars parses, is
            // refused: each comparison with it is false. An overflow such as "1e999" leaves
            // `number` at 0, hence the separate test of the fault.
            if (fault == std::errc::result_out_of_range || !(number >= low && number <= high)) {
                return fmt::format("{} is out of range: {} to {}", shown, low, high);
            }
            return {};
        },
        "");
}

CLI::Validator oneSoundNumber() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            std::string error;
            return soundNumber(value, error) ? std::string() : error;
        },
        "");
}

CLI::Validator namesAFile() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            return value.empty() ? "an empty name names no file" : std::string();
        },
        "");
}

bool outputMayBeWritten(const CLI::App& command, const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so a link is refused even when it leads to a regular file.
    // Any failure of lstat, not just a missing file, answers true.
    if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return true;
    const char* kind = S_ISLNK(info.st_mode)    ? "a symbolic link"
                       : S_ISFIFO(info.st_mode) ? "a FIFO"
                       : S_ISDIR(info.st_mode)  ? "a folder"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "a device";
    std::cerr << fmt::format(
        "{}: {} is {}, not a regular file: it is not written over; nothing "
        "written\n",
        commandPath(command), console::shownText(path), kind);
    return false;
}

// The first of several equally near names wins. An exact match gives nothing, as do more than 2
// edits or as many edits as there are typed letters: "lst" finds "list" at distance 1, but "x"
// does not suggest "y".
std::optional<std::string> nearestName(std::string_view typed,
                                       const std::vector<std::string>& names) {
    std::optional<std::string> nearest;
    std::size_t best = 0;
    for (const std::string& name : names) {
        const std::size_t distance = editDistance(typed, name);
        if (!nearest || distance < best) {
            nearest = name;
            best = distance;
        }
    }
    // Near enough to be a slip of the fingers, and not merely short.
    if (!nearest || best == 0 || best > 2 || best >= typed.size()) return std::nullopt;
    return nearest;
}

std::optional<std::vector<int>> parseSoundList(std::string_view text, std::string& error) {
    std::vector<int> sounds;
    // Each pass takes the text up to the next comma. "1-5,9" gives the item "1-5", pushed as 1 to
    // 5, then "9", where `last` stays equal to `first`. An empty item, as in "3," or "1,,3", fails
    // in soundNumber, as does a range that lacks an end.
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        auto first = soundNumber(item.substr(0, dash), error);
        if (!first) return std::nullopt;
        int last = *first;
        if (dash != std::string_view::npos) {
            auto end = soundNumber(item.substr(dash + 1), error);
            if (!end) return std::nullopt;
            // Equal ends are allowed, so "5-5" is sound 5 alone, while "9-5" is refused.
            if (*end < *first) {
                error = fmt::format("the range {} runs downwards", item);
                return std::nullopt;
            }
            last = *end;
        }
        for (int k = *first; k <= last; ++k) sounds.push_back(k);
        if (comma == std::string_view::npos) return sounds;
        text.remove_prefix(comma + 1);
    }
}

std::string commandPath(const CLI::App& command) {
    std::string path = command.get_name();
    // Walks from the subcommand up to the root, putting each parent's name in front.
    for (const CLI::App* parent = command.get_parent(); parent; parent = parent->get_parent()) {
        path = parent->get_name() + " " + path;
    }
    return path;
}

int usageError(const CLI::App& command, const std::string& what) {
    const std::string name = commandPath(command);
    std::cerr << fmt::format("{}: {} (see {} --help)\n", name, console::shownText(what), name);
    return 2;
}

bool isStandardStream(const std::string& argument) {
    return argument == "-";
}

int refuseWrittenStandardStream(const CLI::App& command) {
    return usageError(command,
                      "'-' can't be a bank that is written: name the file (./- for one "
                      "called -)");
}

// The usage status of the refusal is dropped here, so a caller that must return it has to test for
// "-" first.
std::optional<soundbank::BankLocation> locateBankArgument(const CLI::App& command,
                                                          const std::string& argument) {
    if (isStandardStream(argument)) {
        refuseWrittenStandardStream(command);
        return std::nullopt;
    }
    std::string error;
    auto location = soundbank::locateBank(argument, error);
    if (!location) std::cerr << commandPath(command) << ": " << console::shownText(error) << "\n";
    return location;
}

std::optional<fs::path> bankToRead(const CLI::App& command, const std::string& argument) {
    // This has to come before locateBankArgument, which refuses "-".
    if (isStandardStream(argument)) return fs::path(argument);  // standard input
    auto location = locateBankArgument(command, argument);
    if (!location) return std::nullopt;
    fs::path file = location->file();
    std::error_code ec;
    // For a folder the file inside it is returned even when missing, so a later error can name
    // that file. The error_code overloads turn a failed lookup into false instead of an exception.
    if (fs::exists(file, ec) || fs::is_directory(argument, ec)) return file;
    return fs::path(argument);
}

}  // namespace tonebank::cli
