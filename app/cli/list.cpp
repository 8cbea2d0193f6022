// tonebank-cli list: the bank's sounds, as a table for people or as JSON for programs.
#include <fmt/format.h>

#include <iostream>
#include <memory>

#include "arguments.h"
#include "bank_input.h"
#include "command.h"
#include "list_json.h"

namespace tonebank::cli {
namespace {

std::string printableName(const soundbank::SoundEntry& entry) {
    std::string name;
    for (auto b : entry.name) name.push_back(b == 0 ? ' ' : static_cast<char>(b));
    return name;
}

struct ListOptions {
    std::string bank;
    bool json = false;
};

int list(const CLI::App& command, const ListOptions& options) {
    auto path = bankToRead(command, options.bank);
    if (!path) return kFailure;
    auto bank = loadBank(*path);
    if (!bank) return kFailure;

    if (options.json) {
        writeJsonListing(std::cout, *bank);
        return kSuccess;
    }
    std::cout << fmt::format("{:>2}  {:<12}  {:>5}  {:>5}  {:>7}  {:>8}\n", "#", "name", "attr1",
                             "attr2", "samples", "ms");
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        const auto& sound = bank->sound(k);
        // The samples as a reader plays them, and as stored where an FF FF among them stops
        // the sound early.
        const long samples = soundbank::playedSamples(sound.sampleData);
        const long stored = soundbank::wholeSamples(sound.sampleData);
        double ms = static_cast<double>(playedWords(sound.sampleData)) * kWordMs;
        std::string name = printableName(sound.entry);
        std::cout << fmt::format("{:>2}  {:<12}  {:>5}  {:>5}  {:>7}  {:>8.1f}", k, name,
                                 sound.entry.attr1, sound.entry.attr2, samples, ms);
        if (stored != samples) {
            std::cout << fmt::format("  of {} stored: FF FF at sample {}", stored, samples + 1);
        }
        std::cout << '\n';
    }
    return kSuccess;
}

RunFunction setUp(CLI::App& command) {
    auto options = std::make_shared<ListOptions>();
    command.description(
        "Lists the bank's sounds: number, name, attr1, attr2, samples and the duration in\n"
        "milliseconds as the editor plays it. Samples are those played: every reader stops a\n"
        "sound at its first FF FF, and where one lies among the samples the row adds the\n"
        "stored count.");
    addBankArgument(command, options->bank);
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
