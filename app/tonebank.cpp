// tonebank: the full-screen editor for the game's PC-speaker sound bank.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "base/fatal_error.h"
#include "console/console.h"
#include "editor/editor.h"
#include "playback/realtime_speaker.h"
#include "screen/fatal_screen.h"
#include "terminal/terminal.h"

namespace {

constexpr const char* kUsage =
    "Usage: tonebank [--help] [--version]\n"
    "\n"
    "Opens the sound bank SOUNDS.CK1 in the current directory (found regardless of letter case,\n"
    "created when missing) in a full-screen editor. Needs a terminal of at least 80x25.\n"
    "\n"
    "Keys: Up/Down select a sound, Tab switches panels, Left/Right move the sample cursor,\n"
    "Enter plays the sound, Space the sample, s saves, Escape quits. See the README for all "
    "keys.\n";

// The editor on the user's terminal. The terminal is restored when this returns or throws.
int runEditor() {
    using namespace tonebank;
    auto terminal = terminal::Terminal::open();
    console::Console console(*terminal);
    // The audio device if one opens (SDL_AUDIODRIVER picks the driver), else silence with the
    // same timing. Opened after the terminal, which keeps library chatter off the screen.
    auto speaker = playback::RealTimeSpeaker::open();
    // "." rather than the current path's name: a current directory that was removed then
    // shows as "Path not found" when the bank is opened, after the title screen.
    editor::Editor editor(console, speaker->speaker(), std::filesystem::path("."));
    try {
        editor.run();
    } catch (const terminal::Terminal::EndedOnSizeNotice&) {
        // Escape on the size notice ends the run as Escape on the main screen does.
        editor.closeBank();
        return 0;
    } catch (const FatalError& error) {
        try {
            tonebank::screen::showFatalError(console, error);
        } catch (const terminal::Terminal::EndedOnSizeNotice&) {
            // The error's key, given on the notice: the run ends as it would have.
        }
        editor.closeBank();
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("tonebank %s\n", TONEBANK_VERSION);
            return 0;
        }
        // Any other argument is ignored: the editor always works on the current directory.
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("tonebank: standard input and output must be a terminal\n", stderr);
        return 2;
    }

    try {
        return runEditor();
    } catch (const std::exception& error) {
        // Unwinding has restored the terminal by now, standard error included.
        std::fprintf(stderr, "tonebank: %s\n", error.what());
        return 1;
    }
}
