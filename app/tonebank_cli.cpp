// tonebank-cli: batch work on the game's sound bank — listing, checking, exporting, rendering.
#include <iostream>
#include <string_view>

#include "cli/commands.h"

namespace {

constexpr const char* kUsageText =
    "Usage: tonebank-cli COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  list BANK [--json]   the bank's sounds with names, attributes, samples, duration\n"
    "  check BANK           every problem a reader of the bank would meet (exit 1 if any)\n"
    "  export BANK [N...] -o DIR|FILE.wav [--rate HZ] [--as game|editor]\n"
    "                       sounds as WAV files, as the game or the editor plays them\n"
    "  render BANK [--keys KEYS] [--ansi] [--title]\n"
    "                       one screen of the editor on BANK after KEYS, as text or ANSI\n"
    "\n"
    "Run 'tonebank-cli COMMAND --help' for a command's options.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace tonebank::cli;
    if (argc < 2) {
        std::cerr << kUsageText;
        return kUsage;
    }
    std::string_view command = argv[1];
    Args args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsageText;
        return kSuccess;
    }
    if (command == "--version") {
        std::cout << "tonebank-cli " << TONEBANK_VERSION << "\n";
        return kSuccess;
    }
    if (command == "list") return listCommand(args);
    if (command == "check") return checkCommand(args);
    if (command == "export") return exportCommand(args);
    if (command == "render") return renderCommand(args);
    std::cerr << "tonebank-cli: unknown command '" << command << "'\n" << kUsageText;
    return kUsage;
}
