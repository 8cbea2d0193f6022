// tonebank-cli render: one screen of the editor, as text or with ANSI colours.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "arguments.h"
#include "bank_input.h"
#include "bank_source.h"
#include "base/signal_cleanup.h"
#include "command.h"
#include "console/key_script.h"
#include "console/screen_dump.h"
#include "console/shown_text.h"
#include "headless_run.h"
#include "soundbank/bank_file.h"

namespace tonebank::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDescription =
    "Prints one 80x25 screen of the editor opened on BANK, as UTF-8 text. BANK may also be a\n"
    "bank's text, shown as the bank it builds (its errors are reported as build reports\n"
    "them). The editor works on a copy in a temporary directory, so nothing the keys do (a\n"
    "save included) touches BANK.\n"
    "The title screen is answered with a space; then each key of KEYS is one pass of the main\n"
    "loop, up to the end of KEYS or an Escape. A fatal error prints the editor's fatal screen\n"
    "and exits with status 1.";

// keysGiven records that --keys appeared at all, however many keys it parsed to; render needs that
// to refuse it beside --title.
struct RenderOptions {
    std::string bank;
    std::vector<console::KeyText> keys;
    bool keysGiven = false;
    bool ansi = false;
    bool title = false;
};

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDirectory {
  public:
    // The only way to get a directory: it returns an owner of one that exists, or nothing with
    // `error` set. Neither failure leaves a directory behind.
    static std::optional<ScratchDirectory> make(std::string& error) {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) {
            error = "no temporary directory: " + ec.message();
            return std::nullopt;
        }
        // mkdtemp replaces the six X's in place, so the string has to be writable, and afterwards
        // it holds the real directory's name.
        std::string pattern = (base / "tonebank-render-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error = "cannot make a directory in " + base.string() + ": " +
                    std::error_code(errno, std::generic_category()).message();
            return std::nullopt;
        }
        // A signal that ends the run removes the folder too.
        setSignalCleanupFolder(pattern.c_str());
        // The optional is built by moving from this temporary, whose destructor runs at once; the
        // move constructor has to leave it empty, or the new directory would be removed here.
        return ScratchDirectory(pattern);
    }

    // A moved-from path has no guaranteed value, so it is cleared explicitly: an empty path is how
    // the destructor knows that it owns nothing.
    ScratchDirectory(ScratchDirectory&& other) noexcept : path_(std::move(other.path_)) {
        other.path_.clear();
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(ScratchDirectory&&) = delete;
    ~ScratchDirectory() {
        std::error_code ec;
        // This test comes before the signal cleanup is cleared, so that an emptied, moved-from
        // object neither removes the folder nor cancels the cleanup its new owner still relies on.
        if (path_.empty()) return;
        setSignalCleanupFolder(nullptr);
        // The error_code overload reports a failed removal without throwing, and the result is
        // ignored: a destructor has no one to tell.
        fs::remove_all(path_, ec);
    }

    const fs::path& path() const { return path_; }

  private:
    explicit ScratchDirectory(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// Reads BANK into memory, writes those bytes into a scratch directory, runs the editor there
// without a terminal and prints the screen it ends on. Complaints go to standard error, so
// standard output holds the screen alone.
int render(const CLI::App& command, const RenderOptions& options) {
    if (options.title && options.keysGiven) return usageError(command, "--title takes no --keys");
    // Read before anything is made, so a wrong path or a text with errors leaves no trace.
    auto source = readBankOrText(command, options.bank, "nothing shown");
    if (!source) return kFailure;

    std::string error;
    // Lives until render returns, so each return below, early ones included, removes the directory
    // and the copy.
    auto scratch = ScratchDirectory::make(error);
    if (!scratch) {
        std::cerr << "tonebank-cli render: " << console::shownText(error) << "\n";
        return kFailure;
    }
    // The copy is ours to change, so a save goes through whatever the original's mode.
    fs::path copy = scratch->path() / soundbank::kBankFileName;
    {
        // The inner block closes the stream before the editor opens the copy. Binary mode keeps
        // the bytes exactly as they were read.
        std::ofstream out(copy, std::ios::binary);
        out.write(reinterpret_cast<const char*>(source->file.data()),
                  static_cast<std::streamsize>(source->file.size()));
        // The stream remembers earlier failures, so this one test covers a file that would not
        // open, a short write and a disk that fills up only when the buffer goes out.
        if (!out.flush()) {
            std::cerr << "tonebank-cli render: cannot copy " << shownInput(options.bank) << " into "
                      << console::shownText(scratch->path().string()) << "\n";
            return kFailure;
        }
    }

    HeadlessRun run = runHeadless(scratch->path(), options.keys, options.title);
    // Printed before the fatal check, because after a fatal error this is the editor's fatal
    // screen; the reason follows on standard error with the failing status.
    std::cout << (options.ansi ? console::dumpAnsi(run.screen) : console::dumpText(run.screen))
              << "\n";
    if (run.fatal) {
        std::cerr << "tonebank-cli render: the editor stopped with a fatal error: " << *run.fatal
                  << "\n";
        return kFailure;
    }
    return kSuccess;
}

RunFunction setUp(CLI::App& command) {
    auto options = std::make_shared<RenderOptions>();
    command.description(kDescription);
    addBankOrTextArgument(command, options->bank);
    // Runs while the arguments are parsed. A bad script throws before either field is touched, and
    // CLI11 reports a ValidationError as a parse error, so render never starts. The lambda holds
    // its own pointer to the options, as it outlives setUp.
    auto keys = [options](const std::string& script) {
        std::string error;
        auto parsed = console::parseKeyScript(script, &error);
        if (!parsed) throw CLI::ValidationError("--keys", error);
        options->keys = std::move(*parsed);
        options->keysGiven = true;
    };
    command
        .add_option_function<std::string>("--keys", keys,
                                          "keys to type: characters as themselves; <Enter> <Esc>\n"
                                          "<Tab> <Bksp> <Space> <Up> <Down> <Left> <Right> <PgUp>\n"
                                          "<PgDn> <Home> <End> <Ins> <Del> <F1>..<F12>; <lt> for\n"
                                          "'<'; <Name*N> repeats a key N times, for instance\n"
                                          "\"<Tab><Right*60>\"")
        ->type_name("KEYS");
    command.add_flag("--ansi", options->ansi, "with the screen's colours as ANSI escape codes");
    command.add_flag("--title", options->title,
                     "the title screen as it waits for its key, instead of\nthe main screen");
    return [&command, options] { return render(command, *options); };
}

[[maybe_unused]] const bool kRegistered = registerCommand(
    {"render", "one screen of the editor on BANK after KEYS, as text or ANSI", setUp});

}  // namespace
}  // namespace tonebank::cli
