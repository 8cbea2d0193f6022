// tonebank-cli dump: the bank as text, for people and for version control.
#include <algorithm>
#include <iostream>
#include <memory>

#include "arguments.h"
#include "bank_input.h"
#include "command.h"
#include "soundbank/text_form.h"

namespace tonebank::cli {
namespace {

// Writes a bank as text to standard output. The bytes are read from the file and parsed into a
// bank, and both are handed to the text writer with the list of chosen sounds. Each step needs the
// one before it, and a failure in any of them ends the run before anything is printed.
struct Options {
    std::string bank;
    std::vector<int> sounds;
};

int dump(const CLI::App& command, const Options& options) {
    auto path = bankToRead(command, options.bank);
    if (!path) return kFailure;
    auto bytes = readBankFile(path->string());
    if (!bytes) return kFailure;
    auto bank = loadBankBytes(*bytes, path->string());
    if (!bank) return kFailure;
    // A sound named twice is written once, where it is first named: a text gives each sound once.
    std::vector<int> sounds;
    // Keeps the order in which the sounds were named: 9,3,9 becomes 9,3. An empty list stays
    // empty, which asks for all sounds that hold anything.
    for (int k : options.sounds) {
        if (std::find(sounds.begin(), sounds.end(), k) == sounds.end()) sounds.push_back(k);
    }
    std::cout << soundbank::dumpBankText(*bytes, *bank, sounds);
    // Output is buffered, so a full disk may show itself first at the flush; without it the status
    // could be success for a text cut short.
    return std::cout.flush() ? kSuccess : kFailure;
}

RunFunction setUp(CLI::App& command) {
    // Shared with the returned function, because the parser fills it after setUp has ended.
    auto options = std::make_shared<Options>();
    command.description(
        "Writes the bank as text on standard output: each sound's number, name and attributes,\n"
        "then its words one to a line as divisors, with the frequency and the nearest note in a\n"
        "comment (2760  # 432.3 Hz  A4 -31c); 'off' is the speaker off. 'tonebank-cli build'\n"
        "makes the bank from the text again: for a bank laid out as the game's own files, the\n"
        "very same bytes. In the text, a word may also be a note (A4, C#5, Bb3), a frequency\n"
        "(440Hz) or hex (0x0A98), each with *N to repeat it; '#' begins a comment.\n"
        "With sound numbers, only those sounds (and no file-level directives) are written.");
    addBankArgument(command, options->bank);
    addSoundNumbers(command, options->sounds,
                    "the sounds to write (default: all that hold anything):\nnumbers from 1 to "
                    "63, lists and ranges such as 1-5,9,63");
    return [&command, options] { return dump(command, *options); };
}

[[maybe_unused]] const bool kRegistered =
    registerCommand({"dump", "the bank as text: words as divisors, with notes and Hz", setUp});

}  // namespace
}  // namespace tonebank::cli
