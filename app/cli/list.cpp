// tonebank-cli list: the bank's sounds, as a table for people or as JSON for programs.
#include <fmt/format.h>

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
        // Twelve glyphs, so the columns line up as with 12 bytes.
        std::cout << fmt::format("{:>2}  {}  {:>5}  {:>5}  {:>7}  {:>8.1f}", k,
                                 shownName(sound.entry), sound.entry.attr1, sound.entry.attr2,
                                 samples, ms);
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
