// Arguments that several subcommands share: the bank, lists of sound numbers, usage errors.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "soundbank/bank_location.h"

namespace tonebank::cli {

// Adds the positional BANK (a bank file, or a folder holding SOUNDS.CK1), stored in `path`.
CLI::Option* addBankArgument(CLI::App& command, std::string& path);

// Adds the positional BANK for a command that also takes a bank's text in its place.
CLI::Option* addBankOrTextArgument(CLI::App& command, std::string& path);

// Adds the positional BANK..., one bank or more, stored in `paths` in the order given.
CLI::Option* addBankArguments(CLI::App& command, std::vector<std::string>& paths);

// Adds the positional N..., stored in `sounds` in the order given: numbers from 1 to 63, lists and
// ranges ("1-5,9,63"), in as many arguments as the user likes. A bad one is a usage error.
CLI::Option* addSoundNumbers(CLI::App& command, std::vector<int>& sounds,
                             const std::string& description);

// Adds --as game|editor, stored in `as`: whose playback a command follows, the game's own driver
// or the editor's. Any other word is a usage error.
CLI::Option* addPlaybackChoice(CLI::App& command, std::string& as, const std::string& description);

// Checks for option values that say what is wrong in this tool's words, as CLI11's own do not:
// a whole number from `low` to `high` ("7000 is out of range: 8000 to 192000"), one sound number
// ("sound 64 is out of range: sounds are 1 to 63"), a file name that is not empty.
CLI::Validator numberFrom(long low, long high);
CLI::Validator decimalFrom(double low, double high);
CLI::Validator oneSoundNumber();
CLI::Validator namesAFile();

// Of `names`, the one `typed` is a slip of the fingers away from ("lst" for "list"), if any.
std::optional<std::string> nearestName(std::string_view typed,
                                       const std::vector<std::string>& names);

// True when the single file an -o names may be written: it does not exist yet, or it is a regular
// file. Otherwise (a FIFO, a symbolic link, a device, a folder) false after one line on stderr:
// writing would replace it with a regular file, and whatever read or followed it gets nothing.
bool outputMayBeWritten(const CLI::App& command, const std::string& path);

// The sound numbers `text` lists ("1-5,9,63"), or nothing with `error` set.
std::optional<std::vector<int>> parseSoundList(std::string_view text, std::string& error);

// The name a command goes by in messages: "tonebank-cli export".
std::string commandPath(const CLI::App& command);

// Prints "tonebank-cli COMMAND: WHAT (see tonebank-cli COMMAND --help)"; returns the usage status.
int usageError(const CLI::App& command, const std::string& what);

// Whether `argument` is "-", standard input (or standard output after -o).
bool isStandardStream(const std::string& argument);

// The usage error for "-" as a bank that is written, which must be a file to replace.
int refuseWrittenStandardStream(const CLI::App& command);

// Where the BANK argument `argument` lives, resolved as the editor resolves its argument, for a
// bank that is written; nothing after printing why on stderr (a folder that does not exist, a
// device, "-", ...).
std::optional<soundbank::BankLocation> locateBankArgument(const CLI::App& command,
                                                          const std::string& argument);

// The file to read for the BANK argument `argument`: the file it names, else the file of another
// letter case in the same folder, else `argument` itself, so that the error names what was typed;
// "-" (standard input) as it is.
// Nothing after printing why on stderr, as locateBankArgument.
std::optional<std::filesystem::path> bankToRead(const CLI::App& command,
                                                const std::string& argument);

}  // namespace tonebank::cli
