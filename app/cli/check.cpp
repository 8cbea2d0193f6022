// tonebank-cli check: every problem a reader of the bank would meet.
#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <memory>

#include "arguments.h"
#include "bank_input.h"
#include "command.h"
#include "console/shown_text.h"
#include "soundbank/check.h"

namespace tonebank::cli {
namespace {

// Reads each bank named on the command line, runs the soundbank checks on its bytes and prints one
// line for each problem found. A bank that can't be found or read counts as a failure, just as one
// with problems does. The status of each bank feeds into one for the whole run, and the subcommand
// reaches the tool through the registration at the end.
int checkOne(const CLI::App& command, const std::string& argument) {
    auto file = bankToRead(command, argument);
    if (!file) return kFailure;
    std::uint64_t fileBytes = 0;
    auto bytes = readBankFile(file->string(), &fileBytes);
    if (!bytes) return kFailure;
    auto problems = soundbank::checkBankFile(*bytes, fileBytes);
    const std::string shownBank = shownInput(argument);
    // A sound number of 0 marks a problem of the file as a whole: 12 prints as "sound 12", 0 as
    // "file".
    for (const auto& p : problems) {
        std::string where = p.sound ? fmt::format("sound {}", p.sound) : std::string("file");
        std::cout << fmt::format("{}: {}, byte {}: {}\n", shownBank, where, p.offset, p.text);
    }
    if (problems.empty()) std::cout << shownBank << ": no problems\n";
    return problems.empty() ? kSuccess : kFailure;
}

// Keeps the highest status, so one bad bank makes the run fail, yet the banks after it are still
// checked.
int check(const CLI::App& command, const std::vector<std::string>& banks) {
    int status = kSuccess;
    for (const std::string& argument : banks)
        status = std::max(status, checkOne(command, argument));
    return status;
}

RunFunction setUp(CLI::App& command) {
    // The parser fills this vector after setUp has returned, so the returned function shares its
    // ownership.
    auto banks = std::make_shared<std::vector<std::string>>();
    command.description(
        "Reports every problem a reader of the bank would meet, one line each with the sound\n"
        "number and byte offset, each line headed by the bank's name (so several banks can be\n"
        "checked at once). Any file is examined: one that is plainly not a bank says so among\n"
        "its findings. Exit status 1 when there is any, in any of the banks.");
    addBankArguments(command, *banks);
    return [&command, banks] { return check(command, *banks); };
}

[[maybe_unused]] const bool kRegistered = registerCommand(
    {"check", "every problem a reader of the bank would meet (exit 1 if any)", setUp});

}  // namespace
}  // namespace tonebank::cli
