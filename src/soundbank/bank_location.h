// Where a bank named on a command line lives: a file of any name, or a folder holding SOUNDS.CK1.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tonebank::soundbank {

struct BankLocation {
    std::filesystem::path folder;  // holds the file, or will once it is created
    std::string fileName;          // matched in `folder` regardless of letter case, exact first

    // The file this names now: `fileName` when it exists, else its case-insensitive match,
    // else the path `fileName` would have.
    std::filesystem::path file() const;
};

// The location `argument` names: a folder (its SOUNDS.CK1), an existing file, or a file that does
// not exist yet in an existing folder. Nothing, with `error` set to a sentence naming the path,
// when the folder does not exist or the argument is something else (a device, a pipe, ...).
std::optional<BankLocation> locateBank(const std::filesystem::path& argument, std::string& error);

// The folder the file `path` is in: its parent, or "." for a bare name. A file's temporary is made
// there, and that folder is flushed once the file is in place.
std::filesystem::path directoryOf(const std::filesystem::path& path);

}  // namespace tonebank::soundbank
