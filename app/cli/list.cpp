// tonebank-cli list: the bank's sounds, as a table for people or as JSON for programs.
#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string_view>

#include "arguments.h"
#include "bank_input.h"
#include "command.h"
#include "console/shown_text.h"
#include "list_json.h"

namespace tonebank::cli {
namespace {

// The name as the editor shows it: each of its 12 bytes as its CP437 glyph, NUL as a space.
std::string shownName(const soundbank::SoundEntry& entry) {
    return console::cp437Glyphs(
        std::string_view(reinterpret_cast<const char*>(entry.name.data()), entry.name.size()));
}

struct ListOptions {
    std::vector<std::string> banks;
    bool json = false;
};

void writeTable(const soundbank::SoundBank& bank) {
    std::cout << fmt::format("{:>2}  {:<12}  {:>5}  {:>5}  {:>7}  {:>8}\n", "#", "name", "attr1",
                             "attr2", "samples", "ms");
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        const auto& sound = bank.sound(k);
        // The samples as a reader plays them, and as stored where an FF FF among them stops
        // the sound early.
        const long samples = soundbank::playedSamples(sound.sampleData);
        const long stored = soundbank::wholeSamples(sound.sampleData);
        double ms = static_cast<double>(playedWords(sound.sampleData)) * kWordMs;
        // Twelve glyphs, so the columns line up as with 12 bytes.
        std::cout << fmt::format("{:>2}  {}  {:>5}  {:>5}  {:>7}  {:>8.1f}", k,
                                 shownName(sound.entry), sound.entry.attr1, sound.entry.attr2,
                                 samples, ms);
        if (stored != samples) {
            std::cout << fmt::format("  of {} stored: FF FF at sample {}", stored, samples + 1);
        }
        std::cout << '\n';
    }
}

// Lists one bank of several, headed by its name; its exit status.
int listOne(const CLI::App& command, const ListOptions& options, const std::string& argument,
            bool first) {
    const bool several = options.banks.size() > 1;
    auto path = bankToRead(command, argument);
    auto bank = path ? loadBank(path->string()) : std::nullopt;
    if (!bank) return kFailure;
    if (options.json) {
        if (several) {
            std::cout << (first ? "" : ",\n") << "{\"bank\": " << jsonString(shownInput(argument))
                      << ", \"sounds\":\n";
        }
        writeJsonListing(std::cout, *bank);
        if (several) std::cout << "}";
    } else {
        if (several) std::cout << (first ? "" : "\n") << "==> " << shownInput(argument) << " <==\n";
        writeTable(*bank);
    }
    return kSuccess;
}

int list(const CLI::App& command, const ListOptions& options) {
    const bool several = options.banks.size() > 1;
    if (several && options.json) std::cout << "[\n";
    int status = kSuccess;
    bool first = true;
    for (const std::string& argument : options.banks) {
        const int one = listOne(command, options, argument, first);
        if (one == kSuccess) first = false;
        status = std::max(status, one);
    }
    if (several && options.json) std::cout << (first ? "]\n" : "\n]\n");
    return status;
}

RunFunction setUp(CLI::App& command) {
    auto options = std::make_shared<ListOptions>();
    command.description(
        "Lists the bank's sounds: number, name, attr1, attr2, samples and the duration in\n"
        "milliseconds as the editor plays it. Samples are those played: every reader stops a\n"
        "sound at its first FF FF, and where one lies among the samples the row adds the\n"
        "stored count. With several banks, each one's list is headed by its name, and --json\n"
        "gives an array of {\"bank\": NAME, \"sounds\": [...]}; the exit status is the worst.");
    addBankArguments(command, options->banks);
    command.add_flag("--json", options->json,
                     "the list as JSON, for programs: each sound's name as\n"
                     "text and as the bytes of its field, attributes, offset,\n"
                     "length and words (the README gives every field)");
    return [&command, options] { return list(command, *options); };
}

[[maybe_unused]] const bool kRegistered =
    registerCommand({"list", "the bank's sounds with names, attributes, samples, duration", setUp});

}  // namespace
}  // namespace tonebank::cli
