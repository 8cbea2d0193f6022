#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include "commands.h"
#include "console/key_script.h"
#include "console/screen_dump.h"
#include "headless_run.h"
#include "soundbank/bank_file.h"

namespace tonebank::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRenderHelp =
    "Usage: tonebank-cli render BANK [--keys KEYS] [--ansi] [--title]\n"
    "\n"
    "Prints one 80x25 screen of the editor opened on BANK, as UTF-8 text. The editor works on a\n"
    "copy in a temporary directory, so nothing the keys do (a save included) touches BANK.\n"
    "The title screen is answered with a space; then each key of KEYS is one pass of the main\n"
    "loop, up to the end of KEYS or an Escape. A fatal error prints the editor's fatal screen\n"
    "and exits with status 1.\n"
    "\n"
    "Options:\n"
    "  --keys KEYS  keys to type: characters as themselves; <Enter> <Esc> <Tab> <Bksp> <Space>\n"
    "               <Up> <Down> <Left> <Right> <PgUp> <PgDn> <Home> <End> <Ins> <Del> "
    "<F1>..<F12>;\n"
    "               <lt> for '<'; <Name*N> repeats a key N times, e.g. \"<Tab><Right*60>\"\n"
    "  --ansi       with the screen's colours as ANSI escape codes\n"
    "  --title      the title screen as it waits for its key, instead of the main screen\n";

struct RenderOptions {
    std::string bank;
    std::vector<console::KeyText> keys;
    bool ansi = false;
    bool title = false;
    bool help = false;
};

// The options, or nothing after printing why on stderr.
std::optional<RenderOptions> parseOptions(const Args& args) {
    RenderOptions options;
    bool keysGiven = false;
    auto usageError = [](const std::string& what) {
        std::cerr << "tonebank-cli render: " << what << " (see tonebank-cli render --help)\n";
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        } else if (arg == "--ansi") {
            options.ansi = true;
        } else if (arg == "--title") {
            options.title = true;
        } else if (arg == "--keys" || arg.starts_with("--keys=")) {
            std::string script;
            if (arg == "--keys") {
                if (i + 1 == args.size()) return usageError("--keys needs a value");
                script = args[++i];
            } else {
                script = arg.substr(7);
            }
            std::string error;
            auto keys = console::parseKeyScript(script, &error);
            if (!keys) return usageError("--keys: " + error);
            options.keys = std::move(*keys);
            keysGiven = true;
        } else if (options.bank.empty() && !arg.starts_with("-")) {
            options.bank = arg;
        } else {
            return usageError("unexpected argument '" + arg + "'");
        }
    }
    if (options.bank.empty()) return usageError("missing BANK");
    if (options.title && keysGiven) return usageError("--title takes no --keys");
    return options;
}

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDirectory {
  public:
    static std::optional<ScratchDirectory> make(std::string& error) {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) {
            error = "no temporary directory: " + ec.message();
            return std::nullopt;
        }
        std::string pattern = (base / "tonebank-render-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error = "cannot make a directory in " + base.string() + ": " +
                    std::error_code(errno, std::generic_category()).message();
            return std::nullopt;
        }
        return ScratchDirectory(pattern);
    }

    ScratchDirectory(ScratchDirectory&& other) noexcept : path_(std::move(other.path_)) {
        other.path_.clear();
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(ScratchDirectory&&) = delete;
    ~ScratchDirectory() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }

    const fs::path& path() const { return path_; }

  private:
    explicit ScratchDirectory(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// Checks `bank` before anything is made, so a wrong path leaves no trace.
bool isReadableFile(const std::string& bank) {
    std::error_code ec;
    fs::file_status status = fs::status(bank, ec);
    if (ec || !fs::exists(status)) {
        std::cerr << "tonebank-cli render: cannot open " << bank << ": "
                  << (ec ? ec.message() : "No such file or directory") << "\n";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        std::cerr << "tonebank-cli render: " << bank << " is not a file\n";
        return false;
    }
    return true;
}

}  // namespace

int renderCommand(const Args& args) {
    auto options = parseOptions(args);
    if (!options) return kUsage;
    if (options->help) {
        std::cout << kRenderHelp;
        return kSuccess;
    }
    if (!isReadableFile(options->bank)) return kFailure;

    std::string error;
    auto scratch = ScratchDirectory::make(error);
    if (!scratch) {
        std::cerr << "tonebank-cli render: " << error << "\n";
        return kFailure;
    }
    // The copy is ours to change: writable whatever the original's mode, so a save goes through.
    fs::path copy = scratch->path() / soundbank::kBankFileName;
    std::error_code ec;
    fs::copy_file(options->bank, copy, ec);
    if (!ec) {
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                        ec);
    }
    if (ec) {
        std::cerr << "tonebank-cli render: cannot copy " << options->bank << ": " << ec.message()
                  << "\n";
        return kFailure;
    }

    HeadlessRun run = runHeadless(scratch->path(), options->keys, options->title);
    std::cout << (options->ansi ? console::dumpAnsi(run.screen) : console::dumpText(run.screen))
              << "\n";
    if (run.fatal) {
        std::cerr << "tonebank-cli render: the editor stopped with a fatal error: " << *run.fatal
                  << "\n";
        return kFailure;
    }
    return kSuccess;
}

}  // namespace tonebank::cli
