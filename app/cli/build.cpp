// tonebank-cli build: the bank a text describes, written as the editor saves a bank.
#include <fmt/format.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "arguments.h"
#include "command.h"
#include "console/shown_text.h"
#include "soundbank/batch_write.h"
#include "soundbank/file_ops.h"
#include "soundbank/text_form.h"
#include "text_input.h"

namespace tonebank::cli {
namespace {

struct Options {
    std::string text;
    std::string output;
};

int build(const CLI::App& command, const Options& options) {
    auto text = readText(command, options.text);
    if (!text) return kFailure;
    const std::string shown = shownTextName(options.text);
    // A hand-written text may lack its last line end; a text cut short by a full disk or a
    // killed writer lacks it too, and a build of it would quietly lose the rest.
    if (!text->empty() && text->back() != '\n') {
        std::cerr << fmt::format("{}: {} ends inside a line: it may have been cut off\n",
                                 commandPath(command), console::shownText(shown));
    }
    soundbank::TextParse parse = soundbank::parseBankText(*text);
    reportTextErrors(options.text, parse);
    if (!parse.text) {
        std::cerr << fmt::format("{}: nothing written\n", commandPath(command));
        return kFailure;
    }

    auto location = locateBankArgument(command, options.output);
    if (!location) return kFailure;
    std::error_code ec;
    if (options.text != "-" && std::filesystem::equivalent(options.text, location->file(), ec)) {
        std::cerr << fmt::format("{}: {} is the text itself; nothing written\n",
                                 commandPath(command), console::shownText(options.output));
        return kFailure;
    }
    const std::string problem = soundbank::updateBankFile(
        soundbank::systemFileOps(), location->file(),
        [&](const std::optional<soundbank::Bytes>&) { return soundbank::textImage(*parse.text); });
    if (!problem.empty()) {
        std::cerr << fmt::format("{}: {}\n", commandPath(command), console::shownText(problem));
        return kFailure;
    }
    return kSuccess;
}

RunFunction setUp(CLI::App& command) {
    auto options = std::make_shared<Options>();
    command.description(
        "Makes the bank that a text (as 'tonebank-cli dump' writes it) describes and writes it\n"
        "to BANK through a temporary file, flushed and renamed over it, laid out as the editor\n"
        "saves a bank. Refused while the editor has BANK open. Every error in the text is\n"
        "reported as TEXT:LINE:COLUMN (the first 20, then how many more); then nothing is\n"
        "written. A text whose last line has no line end is built with a warning that it may\n"
        "have been cut off.");
    command.add_option("TEXT", options->text, "the text, or - for standard input")->required();
    command
        .add_option("-o,--output", options->output, "the bank file, or a folder holding SOUNDS.CK1")
        ->required()
        ->type_name("BANK");
    return [&command, options] { return build(command, *options); };
}

[[maybe_unused]] const bool kRegistered =
    registerCommand({"build", "the bank a text describes (see dump)", setUp});

}  // namespace
}  // namespace tonebank::cli
