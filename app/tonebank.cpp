// tonebank: the full-screen editor for the game's PC-speaker sound bank.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/fatal_error.h"
#include "console/console.h"
#include "console/first_wait_work.h"
#include "console/shown_text.h"
#include "editor/editor.h"
#include "editor/key_table.h"
#include "playback/live/realtime_speaker.h"
#include "screen/fatal_screen.h"
#include "soundbank/bank_file.h"
#include "soundbank/bank_image.h"
#include "soundbank/bank_location.h"
#include "soundbank/file_ops.h"
#include "soundbank/recovery_file.h"
#include "terminal/terminal.h"
#include "terminal/terminal_guard.h"

namespace {

constexpr const char* kUsage =
    "Usage: tonebank [--help] [--version] [BANK]\n"
    "\n"
    "Opens a sound bank in a full-screen editor. Needs a terminal of at least 80x25.\n"
    "BANK is a bank file of any name, or a folder holding SOUNDS.CK1 (by default the current\n"
    "directory). A name not found as typed is looked for regardless of letter case; a bank that\n"
    "does not exist is created empty.\n";

// What the run has to tell the user once the terminal is theirs again, a line each.
struct Afterword {
    std::vector<std::string> lines;
};

// `path` as it would be typed in a shell.
std::string shellWord(const std::string& path) {
    const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+,:@%", c);
    });
    if (plain && !path.empty()) return path;
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The user's home: $HOME, else the account's.
const char* homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    const passwd* account = ::getpwuid(::getuid());
    return account != nullptr ? account->pw_dir : nullptr;
}

// Where a recovery file goes when the state folder is not fit for it: $TMPDIR, else /tmp.
std::filesystem::path spareFolderRoot() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] == '/') return tmp;
    return "/tmp";
}

// What to do about a state folder that was passed over: another folder for XDG_STATE_HOME, the
// default one under the home when that is not the one passed over.
std::string whereInstead(const std::filesystem::path& passedOver) {
    const auto byDefault = tonebank::soundbank::recoveryFolder(nullptr, homeFolder());
    if (byDefault && *byDefault != passedOver) {
        return "point XDG_STATE_HOME at a folder that only you can write, such as " +
               shellWord(byDefault->parent_path().string());
    }
    return "make " + shellWord(passedOver.string()) +
           " yours alone (owned by you, chmod 700), or point XDG_STATE_HOME at a folder that only "
           "you can write";
}

// The bank in memory, when it holds edits not saved, goes to a recovery file; gives the line
// that says where, or why it could not be kept.
std::optional<std::string> keepUnsavedEdits(const tonebank::editor::Editor& editor,
                                            const std::filesystem::path& startFolder) {
    using namespace tonebank::soundbank;
    if (!editor.hasUnsavedEdits()) return std::nullopt;
    const std::string lost = "tonebank: your unsaved edits could not be kept: ";
    ImageResult built = bankImage(editor.bank());
    if (!built.image) return lost + built.problem;
    auto folder = recoveryFolder(std::getenv("XDG_STATE_HOME"), homeFolder());
    if (!folder) return lost + "neither XDG_STATE_HOME nor HOME names a folder";
    const std::filesystem::path bankPath = (startFolder / editor.bankPath()).lexically_normal();
    RecoveryResult kept = writeRecoveryFile(systemFileOps(), *folder, bankPath, built.image->bytes,
                                            std::time(nullptr), spareFolderRoot());
    if (kept.file.empty()) return lost + kept.problem;
    const std::string file = shellWord(kept.file.string());
    std::string line = "tonebank: your unsaved edits to " + bankPath.string() + " are kept in " +
                       kept.file.string() + ", a whole bank file: open it with tonebank " + file +
                       ", see it with tonebank-cli dump " + file;
    if (!kept.passedOver.empty()) line += "; " + kept.passedOver + ": " + whereInstead(*folder);
    return line;
}

// When sounds were not heard: why, and where the README helps. Nothing when the speaker was
// never opened.
std::optional<std::string> silenceNote(const tonebank::playback::RealTimeSpeaker* speaker) {
    if (speaker == nullptr) return std::nullopt;
    const std::string reason = speaker->silenceReason();
    if (reason.empty()) return std::nullopt;
    return std::string("tonebank: ") + (speaker->audible() ? "some sounds were" : "sounds were") +
           " silent: " + reason + "; see \"No sound\" under Troubleshooting in the README";
}

// Who kept the editor out of its bank, for the line after the run: the screen only says
// "Permission denied".
std::string heldBankNote(const tonebank::soundbank::BankHeldError& held) {
    using tonebank::soundbank::describe;
    const std::string bank = held.path().lexically_normal().string();
    if (held.writing()) {
        return "tonebank: " + bank + " was being written by another command (" +
               describe(held.holder()) + ") for longer than the editor waits; try again";
    }
    return "tonebank: " + bank + " is open in another editor (" + describe(held.holder()) +
           "), which holds it locked: leave that one first";
}

// What the run did to files besides the bank's own save: the bank file it made because none was
// there (a mistyped name leaves one), and the file that was no bank which a save kept aside.
std::vector<std::string> fileNotes(const tonebank::editor::Editor& editor) {
    std::vector<std::string> lines;
    const std::string bank = editor.bankPath().lexically_normal().string();
    if (editor.createdBank()) {
        lines.push_back("tonebank: " + bank + " did not exist: an empty bank was made");
    }
    if (!editor.keptAside().empty()) {
        lines.push_back("tonebank: " + bank + " was not a sound bank: the save kept it as " +
                        editor.keptAside().lexically_normal().string() +
                        ", beside the bank that replaced it");
    }
    return lines;
}

// However the run ends, while the terminal is still the editor's: keeps the unsaved edits and
// notes what to say afterwards. Never throws: it runs while an exception may be unwinding.
class RunClosing {
  public:
    RunClosing(Afterword& afterword, const tonebank::editor::Editor& editor,
               const std::unique_ptr<tonebank::playback::RealTimeSpeaker>& speaker,
               std::filesystem::path startFolder)
        : afterword_(afterword),
          editor_(editor),
          speaker_(speaker),
          startFolder_(std::move(startFolder)) {}
    RunClosing(const RunClosing&) = delete;
    RunClosing& operator=(const RunClosing&) = delete;

    ~RunClosing() {
        try {
            for (const std::string& line : fileNotes(editor_)) afterword_.lines.push_back(line);
            // Silence matters only to a run that asked for a sound.
            if (auto line = editor_.soundAsked() ? silenceNote(speaker_.get()) : std::nullopt) {
                afterword_.lines.push_back(*line);
            }
            if (auto line = keepUnsavedEdits(editor_, startFolder_)) {
                afterword_.lines.push_back(*line);
            }
        } catch (const std::exception& error) {
            afterword_.lines.push_back(std::string("tonebank: ") + error.what());
        }
    }

  private:
    Afterword& afterword_;
    const tonebank::editor::Editor& editor_;
    const std::unique_ptr<tonebank::playback::RealTimeSpeaker>& speaker_;  // null: never opened
    std::filesystem::path startFolder_;
};

// The editor on the user's terminal. The terminal is restored when this returns or throws.
int runEditor(const tonebank::soundbank::BankLocation& bank, Afterword& afterword) {
    using namespace tonebank;
    using terminal::Terminal;
    // The bank's path is relative to where the run began; the recovery file names it whole.
    std::error_code ec;
    std::filesystem::path startFolder = std::filesystem::current_path(ec);
    auto terminal = Terminal::open();
    // The audio device if one opens (SDL_AUDIODRIVER picks the driver), else silence with the
    // same timing. Opened while the title screen waits for its key, so that loading the audio
    // library and starting its device never hold back the first screen; and after the terminal
    // is set up, which keeps library chatter off the screen.
    std::unique_ptr<playback::RealTimeSpeaker> speaker;
    auto openSpeaker = [&speaker]() -> playback::RealTimeSpeaker& {
        if (!speaker) speaker = playback::RealTimeSpeaker::open();
        return *speaker;
    };
    console::FirstWaitWork host(*terminal, [&openSpeaker] { openSpeaker(); });
    console::Console console(host);
    editor::Editor editor(
        console, [&openSpeaker]() -> playback::Speaker& { return openSpeaker().speaker(); }, bank);
    const RunClosing closing(afterword, editor, speaker, std::move(startFolder));
    try {
        editor.run();
        // A sound played just before Escape is heard to the end of its tail.
        if (speaker) speaker->letOut();
    } catch (const Terminal::EndedOnSizeNotice&) {
        // Escape on the size notice ends the run as Escape on the main screen does.
        editor.closeBank();
        if (speaker) speaker->letOut();
        return 0;
    } catch (const Terminal::EndedBySignal&) {
        // main raises the signal again once everything is said.
        editor.closeBank();
        return 1;
    } catch (const FatalError& error) {
        if (const auto* held = dynamic_cast<const soundbank::BankHeldError*>(&error)) {
            afterword.lines.push_back(heldBankNote(*held));
        }
        try {
            tonebank::screen::showFatalError(console, error);
        } catch (const Terminal::EndedOnSizeNotice&) {
            // The error's key, given on the notice: the run ends as it would have.
        } catch (const Terminal::EndedBySignal&) {
            // The same, by a signal.
        }
        editor.closeBank();
        return 1;
    }
    return 0;
}

// The status of a run that wrote only to standard output (--help, --version): 1 after a line on
// stderr when the writing failed, for instance on a full disk.
int standardOutputStatus() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    const int error = errno;
    std::fprintf(stderr, "tonebank: cannot write to standard output: %s\n",
                 error != 0 ? std::strerror(error) : "the output failed");
    return 1;
}

// What the command line asks for: a bank to edit, or something done without a terminal.
struct CommandLine {
    enum class Action { edit, help, version, usageError };
    Action action = Action::edit;
    std::optional<std::string> bank;
    std::string error;  // for usageError
};

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine line;
    bool optionsEnded = false;  // after "--", so that a bank named "-x" can be opened
    std::optional<std::string> unknown;
    int banks = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            // --help and --version win wherever they stand, as they always have.
            if (arg == "--help" || arg == "-h") return {CommandLine::Action::help, {}, {}};
            if (arg == "--version")
                line.action = CommandLine::Action::version;
            else if (!unknown)
                unknown = arg;
        } else if (++banks == 1) {
            line.bank = std::string(arg);
        }
    }
    if (line.action == CommandLine::Action::version) return line;
    if (unknown) return {CommandLine::Action::usageError, {}, "unknown option '" + *unknown + "'"};
    if (banks > 1) return {CommandLine::Action::usageError, {}, "only one BANK can be opened"};
    // Elsewhere '-' is standard input, which the editor can't save into.
    if (line.bank == "-") {
        return {CommandLine::Action::usageError,
                {},
                "'-' can't be edited: name the bank's file (./- for one called -)"};
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tonebank;
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.action) {
        case CommandLine::Action::help:
            std::fputs(kUsage, stdout);
            std::fputs("\nKeys (letters work in either case):\n", stdout);
            std::fputs(editor::keyList().c_str(), stdout);
            return standardOutputStatus();
        case CommandLine::Action::version:
            std::printf("tonebank %s\n", TONEBANK_VERSION);
            return standardOutputStatus();
        case CommandLine::Action::usageError:
            std::fprintf(stderr, "tonebank: %s (see tonebank --help)\n",
                         console::shownText(line.error).c_str());
            return 2;
        case CommandLine::Action::edit:
            break;
    }
    // "." rather than the current path's name: a current directory that was removed then
    // shows as "Path not found" when the bank is opened, after the title screen.
    soundbank::BankLocation bank{".", soundbank::kBankFileName};
    if (line.bank) {
        // Looked at before the terminal is, and only looked at: nothing is created here.
        std::string error;
        auto located = soundbank::locateBank(*line.bank, error);
        if (!located) {
            std::fprintf(stderr, "tonebank: %s\n", console::shownText(error).c_str());
            return 1;
        }
        bank = std::move(*located);
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("tonebank: standard input and output must be a terminal\n", stderr);
        return 2;
    }

    Afterword afterword;
    int status = 0;
    try {
        status = runEditor(bank, afterword);
    } catch (const std::exception& error) {
        // Unwinding has restored the terminal by now, standard error included. The message may
        // quote what came from outside (the terminal's type).
        std::fprintf(stderr, "tonebank: %s\n", console::shownText(error.what()).c_str());
        status = 1;
    }
    // The lines quote SDL's words and paths from outside: control characters show as glyphs.
    for (const std::string& said : afterword.lines) {
        std::fprintf(stderr, "%s\n", console::shownText(said).c_str());
    }
    // A run that a signal ended ends by that signal, so that whoever sent it sees so.
    if (int signalNumber = terminal::pendingEndSignal()) {
        std::fflush(stderr);
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    }
    return status;
}
