// tonebank-cli build: the bank a text describes, written as the editor saves a bank, or the
// sounds of a text (a sound pack) put into an existing bank.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <memory>

#include "arguments.h"
#include "bank_input.h"
#include "bank_source.h"
#include "command.h"
#include "console/shown_text.h"
#include "soundbank/batch_write.h"
#include "soundbank/file_ops.h"
#include "soundbank/text_form.h"
#include "text_input.h"

namespace tonebank::cli {
namespace {

// Both numbers come from parseMove, which lets through 1 to kSoundCount, so `from - 1` and `to -
// 1` are valid indexes into `given`. The zeros are not sound numbers.
struct Move {
    int from = 0;
    int to = 0;
};

// Filled by CLI11 during the parse and read by build afterwards. An empty `output` or `onto` means
// that the option was not given, since namesAFile refuses an empty name.
struct Options {
    std::string text;
    std::string output;
    std::string onto;
    std::vector<Move> renumber;
    bool force = false;
};

// "FROM:TO", two sound numbers; nothing with `error` set.
std::optional<Move> parseMove(std::string_view text, std::string& error) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        error = fmt::format("--renumber takes FROM:TO, as in 3:12, not '{}'", text);
        return std::nullopt;
    }
    // The list parser is reused for its checks and messages, which is why the sizes are tested
    // below: "1-2:5" parses but names two sounds. In "3:12:4" the part after the first colon is
    // "12:4", which is not a sound number. TO is not parsed when FROM failed, so the first error
    // is kept.
    auto from = parseSoundList(text.substr(0, colon), error);
    auto to = from ? parseSoundList(text.substr(colon + 1), error) : std::nullopt;
    if (!from || !to) return std::nullopt;
    if (from->size() != 1 || to->size() != 1) {
        error = fmt::format("--renumber moves one sound to one place: FROM:TO, not '{}'", text);
        return std::nullopt;
    }
    return Move{from->front(), to->front()};
}

// The text with its sounds moved as `moves` say, all at once; nothing after printing why.
std::optional<soundbank::BankText> renumbered(const CLI::App& command, soundbank::BankText text,
                                              const std::vector<Move>& moves) {
    if (moves.empty()) return text;
    // `text` stays untouched as the source while `moved` takes the result, so moves can't disturb
    // each other. With 3:12 and 12:3, both places are first freed, then each is filled from the
    // original, and the two sounds change places.
    soundbank::BankText moved = text;
    for (const Move& move : moves) moved.given[move.from - 1] = false;
    for (const Move& move : moves) {
        // Asks the original text, because the loop above has already cleared the mark in `moved`.
        if (!text.given[move.from - 1]) {
            std::cerr << fmt::format("{}: --renumber {}:{}: the text gives no sound {}\n",
                                     commandPath(command), move.from, move.to, move.from);
            return std::nullopt;
        }
    }
    for (const Move& move : moves) {
        // The place is taken either by a sound that is not moved away or by an earlier move. With
        // sounds 3 and 12 given, 3:12 alone is refused, but it passes when 12 moves too. One FROM
        // may be named twice with different places, and is then copied to both.
        if (moved.given[move.to - 1]) {
            std::cerr << fmt::format("{}: --renumber {}:{}: sound {} would be given twice\n",
                                     commandPath(command), move.from, move.to, move.to);
            return std::nullopt;
        }
        moved.given[move.to - 1] = true;
        moved.bank.sound(move.to) = text.bank.sound(move.from);
    }
    // Empties the places that are no longer given, so a sound that was moved away doesn't leave
    // its old data behind in the bank.
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        if (!moved.given[k - 1]) moved.bank.sound(k) = soundbank::Sound{};
    }
    return moved;
}

// `current` with the sounds `pack` gives put in, names and attributes too, and every other
// sound, the header and the bytes after the last sound as they were.
soundbank::ImageResult packImage(const soundbank::BankText& pack,
                                 const std::optional<soundbank::Bytes>& current,
                                 const std::string& bankPath, bool force) {
    if (!current) return {std::nullopt, "there is no bank there to put the sounds into"};
    if (auto problem = writeOverProblem(current, force)) return {std::nullopt, *problem};
    // The check for a plain non-bank is turned off here because writeOverProblem has just made it;
    // with it on, --force would be refused after all. A bank that fails to load has its cause
    // printed by loadBankBytes, and the reason returned below is reported on top of that.
    auto bank = loadBankBytes(*current, bankPath, true);
    if (!bank) return {std::nullopt, "the bank does not load"};
    // Has to be found before the loop changes any sound, since it describes where the last sound
    // ends in the old bytes.
    const auto trailerAt = soundbank::gameLayoutEnd(*current, *bank);
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        if (!pack.given[k - 1]) continue;
        soundbank::Sound& sound = bank->sound(k);
        const soundbank::Sound& given = pack.bank.sound(k);
        // Copied field by field, so that whatever else the sound's entry holds stays the bank's
        // own.
        sound.entry.name = given.entry.name;
        sound.entry.attr1 = given.entry.attr1;
        sound.entry.attr2 = given.entry.attr2;
        sound.sampleData = given.sampleData;
        sound.soundLength = given.soundLength;
    }
    soundbank::ImageResult image = soundbank::bankImage(*bank);
    if (image.image && trailerAt) {
        soundbank::Bytes& bytes = image.image->bytes;
        // The old file's tail takes the place of the standard ending. With an image of 5000 bytes
        // and 10 bytes after the last sound in the old file, the result is 4998 + 10 = 5008 bytes.
        // When no end was found, the image keeps its own ending.
        bytes.resize(bytes.size() - 2);  // the 13 10 a save ends with
        bytes.insert(bytes.end(), current->begin() + static_cast<long>(*trailerAt), current->end());
    }
    // A header without the signature (sixteen zeros, say) stays as it was: a save would put the
    // standard one there, which is more than a pack's sounds ask for. One with it is kept by
    // the image already, its size brought up to date.
    const bool signedHeader =
        current->size() >= 4 && std::equal(current->begin(), current->begin() + 4, "SND");
    if (image.image && !signedHeader) {
        std::copy_n(bank->header.begin(), soundbank::kHeaderBytes, image.image->bytes.begin());
    }
    return image;
}

// `make` is given the target's current bytes, or nothing when there is no file, and returns either
// the new image or the reason not to write.
int writeTo(const CLI::App& command, const std::string& text, const std::string& target,
            const soundbank::ImageMaker& make) {
    auto location = locateBankArgument(command, target);
    if (!location) return kFailure;
    std::error_code ec;
    // Compares the files themselves, not their spelling, so the text is recognised through another
    // path or a link too. If the comparison fails, as with a target that does not exist yet, the
    // result is false and the write goes ahead.
    if (!isStandardStream(text) && std::filesystem::equivalent(text, location->file(), ec)) {
        std::cerr << fmt::format("{}: {} is the text itself; nothing written\n",
                                 commandPath(command), console::shownText(target));
        return kFailure;
    }
    const std::string problem =
        soundbank::updateBankFile(soundbank::systemFileOps(), location->file(), make,
                                  waitNotice(commandPath(command), location->file().string()));
    // An empty string means success.
    if (!problem.empty()) {
        std::cerr << fmt::format("{}: {}\n", commandPath(command), console::shownText(problem));
        return kFailure;
    }
    return kSuccess;
}

int build(const CLI::App& command, const Options& options) {
    const bool onto = !options.onto.empty();
    // Equal when both options are given (true and true) or neither is (false and false), so
    // exactly one gets past this.
    if (onto == !options.output.empty()) {
        return usageError(command, "give either -o BANK (a new bank) or --onto BANK (a pack)");
    }
    // writeTo would refuse "-" as well, but only after the text had been read, and with kFailure
    // instead of the usage status.
    if (onto && isStandardStream(options.onto)) return refuseWrittenStandardStream(command);
    auto text = readText(command, options.text);
    if (!text) return kFailure;
    auto parsed = parseTextArgument(command, options.text, *text, "nothing written");
    if (!parsed) return kFailure;
    // Done before the target is looked at, so the checks and writes below see the sounds in their
    // new places.
    parsed = renumbered(command, std::move(*parsed), options.renumber);
    if (!parsed) return kFailure;

    const std::string& target = onto ? options.onto : options.output;
    // Output to a stream replaces no file, so it skips the lock notice and the check on what is
    // being written over. "-" can only be the -o target here.
    if (!onto && isStandardStream(target)) {
        soundbank::ImageResult image = soundbank::textImage(*parsed);
        if (!image.image) {
            std::cerr << fmt::format("{}: not written: {}\n", commandPath(command), image.problem);
            return kFailure;
        }
        const auto& bytes = image.image->bytes;
        std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size()));
        return kSuccess;
    }
    if (!onto) {
        return writeTo(
            command, options.text, target,
            [&](const std::optional<soundbank::Bytes>& current) -> soundbank::ImageResult {
                // What is there may be some other file under the name given.
                if (auto problem = writeOverProblem(current, options.force)) {
                    return {std::nullopt, *problem};
                }
                return soundbank::textImage(*parsed);
            });
    }
    // packImage takes over nothing but sounds, so a header or trailer in the text would be dropped
    // silently. When both are given, the message names the header.
    if (parsed->header || parsed->trailer) {
        std::cerr << fmt::format(
            "{}: a pack gives sounds only, and this text gives the file's {} too: build it "
            "with -o, or leave that out; nothing written\n",
            commandPath(command), parsed->header ? "header" : "trailing bytes");
        return kFailure;
    }
    // Without this the bank would be written again with no sound changed.
    if (std::none_of(parsed->given.begin(), parsed->given.end(), [](bool g) { return g; })) {
        std::cerr << fmt::format("{}: the text gives no sound; nothing written\n",
                                 commandPath(command));
        return kFailure;
    }
    const std::string bankPath = options.onto;
    return writeTo(command, options.text, target,
                   [&](const std::optional<soundbank::Bytes>& current) {
                       return packImage(*parsed, current, bankPath, options.force);
                   });
}

RunFunction setUp(CLI::App& command) {
    // Shared because setUp returns before the parse fills the options. The callback and the
    // returned function each hold a copy of the pointer, which keeps alive the strings that CLI11
    // refers to.
    auto options = std::make_shared<Options>();
    command.description(
        "Makes the bank that a text (as 'tonebank-cli dump' writes it) describes and writes it\n"
        "to BANK through a temporary file, flushed and renamed over it, laid out as the editor\n"
        "saves a bank. With --onto, only the sounds the text gives (a sound pack, such as\n"
        "'tonebank-cli dump BANK 3 7' writes) replace those of an existing bank, with their\n"
        "names and attributes; every other sound stays as it is. Refused while the editor has\n"
        "BANK open. Every error in the text is reported as TEXT:LINE:COLUMN (the first 20, then\n"
        "how many more); then nothing is written. A text whose last line has no line end is\n"
        "built with a warning that it may have been cut off.");
    command.add_option("TEXT", options->text, "the text, or - for standard input")->required();
    command
        .add_option("-o,--output", options->output,
                    "the new bank: a file, a folder holding SOUNDS.CK1,\nor - for standard output")
        ->type_name("BANK")
        ->check(namesAFile());
    command
        .add_option("--onto", options->onto,
                    "an existing bank (a file, or a folder holding\nSOUNDS.CK1) that gets the "
                    "text's sounds")
        ->type_name("BANK")
        ->check(namesAFile());
    // The list is collected afresh and checked word by word; a bad one is thrown as a
    // ValidationError, so it ends the parse before build runs.
    auto moves = [options](const std::vector<std::string>& texts) {
        options->renumber.clear();
        for (const std::string& text : texts) {
            std::string error;
            auto move = parseMove(text, error);
            if (!move) throw CLI::ValidationError(error);
            options->renumber.push_back(*move);
        }
    };
    // An option that fills a vector would otherwise go on taking words: in "--renumber 3:12
    // pack.txt" it would claim the TEXT argument too. With extra arguments off, each --renumber
    // takes one word.
    command
        .add_option_function<std::vector<std::string>>(
            "--renumber", moves,
            "the text's sound FROM goes to sound TO; may be given\nagain for more sounds")
        ->type_name("FROM:TO")
        ->allow_extra_args(false);
    command.add_flag("--force", options->force,
                     "write over BANK even when it is plainly not a bank\n(a text, a picture)");
    // `command` is held by reference, so it must outlive the returned function.
    return [&command, options] { return build(command, *options); };
}

// The variable exists for its initializer, which registers the command during static
// initialization; its value isn't read here, hence maybe_unused.
[[maybe_unused]] const bool kRegistered =
    registerCommand({"build",
                     "the bank a text describes, or a sound pack put into a bank "
                     "(see dump)",
                     setUp});

}  // namespace
}  // namespace tonebank::cli
