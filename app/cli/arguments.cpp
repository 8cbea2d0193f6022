#include "arguments.h"

#include <fmt/format.h>

#include <charconv>
#include <iostream>

#include "console/shown_text.h"
#include "soundbank/sound_bank.h"

namespace tonebank::cli {
namespace fs = std::filesystem;
namespace {

std::optional<int> soundNumber(std::string_view text, std::string& error) {
    int value = 0;
    auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || fault != std::errc{} || end != text.data() + text.size()) {
        error = fmt::format("'{}' is not a sound number", text);
        return std::nullopt;
    }
    if (value < 1 || value > soundbank::kSoundCount) {
        error =
            fmt::format("there is no sound {} (sounds are 1 to {})", value, soundbank::kSoundCount);
        return std::nullopt;
    }
    return value;
}

}  // namespace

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
    return command.add_option("--as", as, description)
        ->type_name("game|editor")
        ->check(CLI::IsMember({"game", "editor"}));
}

std::optional<std::vector<int>> parseSoundList(std::string_view text, std::string& error) {
    std::vector<int> sounds;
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
    if (isStandardStream(argument)) return fs::path(argument);  // standard input
    auto location = locateBankArgument(command, argument);
    if (!location) return std::nullopt;
    fs::path file = location->file();
    std::error_code ec;
    if (fs::exists(file, ec) || fs::is_directory(argument, ec)) return file;
    return fs::path(argument);
}

}  // namespace tonebank::cli
