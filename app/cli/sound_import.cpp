/*
 * Puts a sound's words into a bank file, and prepares the typed name and the summary line that go
 * with them. cp437Name and importSummary only compute from their arguments; writeImportedSound
 * does the file work. It finds the bank, refuses one that is also the source, and hands
 * updateBankFile a function that turns the file's present bytes into the new image. A refusal
 * inside that function comes back as text and is printed in one place.
 */
#include "sound_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "arguments.h"
#include "bank_input.h"
#include "console/cp437.h"
#include "console/shown_text.h"
#include "console/utf8.h"
#include "soundbank/bank_image.h"
#include "soundbank/batch_write.h"
#include "soundbank/file_ops.h"
#include "soundbank/tone_names.h"
#include "soundbank/word_timing.h"

namespace tonebank::cli {
namespace {

// The note is the nearest one while the frequency is the divisor's own, so a pitch that lies
// between notes can be told from one that is in tune.
std::string noteText(std::uint16_t divisor) {
    const double hz = soundbank::divisorHz(divisor);
    return fmt::format("{} ({:.1f} Hz)", soundbank::nearestNote(hz).name, hz);
}

}  // namespace

// Goes through the text a character at a time, decodeUtf8 moving `at` forward. The limit counts
// characters, not bytes: "é" is two bytes in UTF-8 but takes one place in the name.
std::optional<SoundName> cp437Name(const std::string& text, std::string& error) {
    // Starts as all zeros, so a name shorter than the array ends in zero bytes.
    SoundName name{};
    std::size_t length = 0;
    for (std::size_t at = 0; at < text.size();) {
        auto ch = console::decodeUtf8(text, at);
        auto code = ch ? console::unicodeToCp437(*ch) : std::nullopt;
        // Broken UTF-8, a character outside CP437 and a NUL share one message. NUL is refused
        // because zero is what fills the unused end of the name.
        if (!code || *code == 0) {
            error = fmt::format("the name '{}' has a character that CP437 lacks", text);
            return std::nullopt;
        }
        // Tested before storing, so a name that fills the array exactly is accepted and the next
        // character is the one refused.
        if (length == name.size()) {
            error = fmt::format("the name '{}' is longer than {} characters", text, name.size());
            return std::nullopt;
        }
        name[length++] = *code;
    }
    return name;
}

std::string importSummary(int number, const std::vector<std::uint16_t>& words) {
    const auto silent = std::count(words.begin(), words.end(), 0);
    // Each starts at the far end of its range, so the first sounding word replaces both. Words 0,
    // 400, 200 end with lowest 400 and highest 200.
    std::uint16_t lowest = 0, highest = 0xFFFF;  // in divisors: the lowest note has the largest
    for (std::uint16_t w : words) {
        // An off word has no pitch; counted in, its 0 would win as the smallest divisor and pass
        // for the highest note.
        if (w == 0) continue;
        lowest = std::max(lowest, w);
        highest = std::min(highest, w);
    }
    return fmt::format("sound {}: {} words ({:.2f} s), {} silent, notes {} to {}", number,
                       words.size(), static_cast<double>(words.size()) * kWordMs / 1000.0, silent,
                       noteText(lowest), noteText(highest));
}

bool writeImportedSound(const CLI::App& command, const std::string& bankArgument,
                        const std::string& source, const std::string& kind, int number,
                        const std::vector<std::uint16_t>& words,
                        const std::optional<SoundName>& name, bool force) {
    auto location = locateBankArgument(command, bankArgument);
    if (!location) return false;
    std::error_code ec;
    // Compares the files themselves, not the spelling of the paths, so a link to the bank is
    // caught too. With the error_code a bank that does not exist yet gives false instead of
    // throwing, and the import goes on.
    if (std::filesystem::equivalent(source, location->file(), ec)) {
        std::cerr << fmt::format("{}: {} is {} itself; nothing written\n", commandPath(command),
                                 console::shownText(bankArgument), kind);
        return false;
    }
    const std::string path = location->file().string();
    // The function passed in writes nothing itself: it returns either the whole new image or a
    // reason to refuse. An empty `problem` means that the bank was updated.
    const std::string problem = soundbank::updateBankFile(
        soundbank::systemFileOps(), location->file(),
        [&](const std::optional<soundbank::Bytes>& current) -> soundbank::ImageResult {
            if (auto refusal = writeOverProblem(current, force)) return {std::nullopt, *refusal};
            // With no file yet, the bank is loaded from zero bytes and serves as the blank one
            // filled in below.
            auto bank = loadBankBytes(current.value_or(soundbank::Bytes{}), path, true);
            if (!bank) return {std::nullopt, "the bank does not load"};
            // A bank made anew gives every other sound its end word, so that it passes check
            // and the game plays nothing there; an existing bank's sounds stay as they are.
            if (!current) {
                // Sound `number` gets the end word here as well and is replaced right after the
                // loop. soundLength is set along with the data, as the two must agree.
                for (soundbank::Sound& other : bank->sounds) {
                    other.sampleData = {soundbank::kEndByte, soundbank::kEndByte};
                    other.soundLength = static_cast<std::int16_t>(other.sampleData.size());
                }
            }
            soundbank::Sound& sound = bank->sound(number);
            sound.sampleData = soundbank::sampleDataOf(words);
            // The length is in bytes of the finished data, not in words.
            sound.soundLength = static_cast<std::int16_t>(sound.sampleData.size());
            // Without a name the entry keeps the one it has.
            if (name) sound.entry.name = *name;
            return soundbank::bankImage(*bank);
        },
        waitNotice(commandPath(command), path));
    if (!problem.empty()) {
        std::cerr << fmt::format("{}: {}\n", commandPath(command), console::shownText(problem));
        return false;
    }
    return true;
}

}  // namespace tonebank::cli
