#include "command.h"

#include <algorithm>

namespace tonebank::cli {
namespace {

// Built on first use, so registrations from other files' static initialisers find it ready.
std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}

}  // namespace

bool registerCommand(Command command) {
    registry().push_back(std::move(command));
    return true;
}

std::vector<Command> registeredCommands() {
    std::vector<Command> commands = registry();
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    return commands;
}

}  // namespace tonebank::cli
