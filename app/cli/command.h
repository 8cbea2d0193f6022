// The subcommands of tonebank-cli: each one, in a file of its own, registers itself here.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace tonebank::cli {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// What runs a subcommand once its arguments are parsed; returns the exit status.
using RunFunction = std::function<int()>;

struct Command {
    std::string name;
    std::string summary;  // one line, for the list of commands
    // Adds the subcommand's description, arguments and options to `command`, bound to state the
    // returned function owns, and returns that function.
    std::function<RunFunction(CLI::App& command)> setUp;
    // The status when standard output can't be written (a full disk, a closed descriptor):
    // the tool checks every write and ends with this one after saying so.
    int outputFailureStatus = kFailure;
};

// Adds `command` to tonebank-cli. Called from a namespace-scope constant's initialiser, so each
// subcommand's file is all it takes:
//   [[maybe_unused]] const bool kRegistered = registerCommand({"list", "...", setUp});
bool registerCommand(Command command);

// Every registered subcommand, by name.
std::vector<Command> registeredCommands();

}  // namespace tonebank::cli
