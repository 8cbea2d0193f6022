// tonebank-cli: batch work on the game's sound bank; each subcommand lives in app/cli/.
#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/signal_cleanup.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/help_formatter.h"
#include "cli/standard_output.h"
#include "console/shown_text.h"

namespace {

using namespace tonebank::cli;

constexpr const char* kDescription =
    "Works on a sound bank of the game without the full-screen editor. Errors go to stderr;\n"
    "the exit status is 0 on success, 1 on failure (standard output that can't be written\n"
    "included) and 2 for a usage error.";

// The subcommand the parse had reached, the deepest one; the tool itself when none.
const CLI::App& reached(const CLI::App& app) {
    const CLI::App* at = &app;
    while (true) {
        auto selected = at->get_subcommands();
        if (selected.empty()) return *at;
        at = selected.front();
    }
}

// The names a mistyped `word` may have meant: the subcommands of the tool, or the long options
// of a command.
std::vector<std::string> namesLike(const CLI::App& app, const CLI::App& where,
                                   const std::string& word) {
    std::vector<std::string> names;
    if (&where == &app) {
        for (const CLI::App* command : app.get_subcommands({}))
            names.push_back(command->get_name());
    } else if (word.starts_with("--")) {
        for (const CLI::Option* option : where.get_options()) {
            for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        }
    }
    return names;
}

// ", did you mean 'list'?" when `word` is a slip away from a name `where` knows.
std::string suggestion(const CLI::App& app, const CLI::App& where, const std::string& word) {
    auto nearest = nearestName(word, namesLike(app, where, word));
    return nearest ? "; did you mean '" + *nearest + "'?" : std::string();
}

// CLI11's account of a usage error, in the words the rest of the tool uses.
std::string describe(const CLI::App& app, const CLI::App& where, const CLI::ParseError& error) {
    const std::string what = error.what();
    if (&where == &app && !app.remaining().empty()) {
        const std::string word = app.remaining().front();
        return "unknown command '" + tonebank::console::clippedText(word) + "'" +
               suggestion(app, where, word);
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) && !where.remaining().empty()) {
        const std::string word = where.remaining().front();
        return "unexpected argument '" + tonebank::console::clippedText(word) + "'" +
               suggestion(app, where, word);
    }
    if (dynamic_cast<const CLI::ValidationError*>(&error)) {
        // The checks' words say what is wrong; a positional's name before them says nothing.
        for (const CLI::Option* option : where.get_options()) {
            const std::string prefix = option->get_name() + ": ";
            if (option->get_positional() && what.starts_with(prefix)) {
                return what.substr(prefix.size());
            }
        }
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error)) {
        const std::string suffix = " is required";
        if (what.ends_with(suffix)) return "missing " + what.substr(0, what.size() - suffix.size());
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) &&
        what.find("required") != std::string::npos && what.find(':') != std::string::npos) {
        return what.substr(0, what.find(':')) + " needs a value";
    }
    return what;
}

// The first "--name=" with nothing after the "=", which CLI11 would read as the option followed
// by the next argument as its value; nothing when there is none before a "--".
std::optional<std::string> emptyOptionValue(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg.size() > 3 && arg.starts_with("--") && arg.back() == '=' &&
            arg.find('=') == arg.size() - 1) {
            return arg;
        }
    }
    return std::nullopt;
}

// What runs a subcommand, and the status it ends with when its output can't be written.
struct SetUpCommand {
    RunFunction run;
    int outputFailureStatus = kFailure;
};

// Registers every subcommand with `app`; returns what runs each one, by its name.
std::map<std::string, SetUpCommand> addCommands(CLI::App& app) {
    const std::vector<Command> commands = registeredCommands();
    std::map<std::string, std::string> summaries;
    for (const Command& command : commands) summaries[command.name] = command.summary;
    // Subcommands take their parent's formatter when they are added.
    app.formatter(std::make_shared<HelpFormatter>(summaries));
    std::map<std::string, SetUpCommand> runs;
    for (const Command& command : commands) {
        runs[command.name] = {command.setUp(*app.add_subcommand(command.name)),
                              command.outputFailureStatus};
    }
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    // Every write to standard output is checked: a full disk is a failure, never a quiet success.
    CheckedStandardOutput output;
    // A kill removes what the run was writing: an export's temporary, render's scratch folder.
    tonebank::installSignalCleanupHandlers();
    CLI::App app(kDescription, "tonebank-cli");
    // Set before the subcommands are added, which take these from their parent.
    app.set_help_flag("-h,--help", "this help");
    app.set_version_flag("--version", std::string("tonebank-cli ") + TONEBANK_VERSION,
                         "the version");
    app.require_subcommand(1);
    auto runs = addCommands(app);
    app.footer("Run 'tonebank-cli COMMAND --help' for a command's arguments and options.");

    // "tonebank-cli help [COMMAND]" is --help by another name.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "help") {
        args.erase(args.begin());
        args.push_back("--help");
    }
    if (args.empty()) {
        std::cerr << app.help();
        return kUsage;
    }
    if (auto empty = emptyOptionValue(args)) {
        const CLI::App* where = &app;
        for (CLI::App* command : app.get_subcommands({})) {
            if (command->get_name() == args.front()) where = command;
        }
        return usageError(*where, fmt::format("{} gives an empty value: write {}VALUE, or leave "
                                              "the option out",
                                              tonebank::console::clippedText(*empty),
                                              tonebank::console::clippedText(*empty)));
    }
    try {
        // CLI11 takes the arguments last first.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ParseError& error) {
        const CLI::App& where = reached(app);
        if (error.get_exit_code() == 0) {  // --help, --version
            const int status = app.exit(error);
            const auto command = runs.find(where.get_name());
            return output.finish(
                status, command != runs.end() ? command->second.outputFailureStatus : kFailure,
                commandPath(where));
        }
        return usageError(where, describe(app, where, error));
    }
    const SetUpCommand& command = runs.at(reached(app).get_name());
    return output.finish(command.run(), command.outputFailureStatus, commandPath(reached(app)));
}
