// Recovery files: the bank as it was in memory when a run ended with edits not saved, kept in
// the user's state folder (never beside the bank), one whole bank file per run, the newest few
// per bank.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "soundbank/file_ops.h"

namespace tonebank::soundbank {

// How many recovery files are kept for one bank; a new one beyond this removes the oldest.
inline constexpr int kKeptRecoveryFiles = 20;

// Where recovery files go: `stateHome`/tonebank ($XDG_STATE_HOME), else
// `home`/.local/state/tonebank. Relative or empty paths are not used; nullopt when neither
// gives a folder.
std::optional<std::filesystem::path> recoveryFolder(const char* stateHome, const char* home);

// How the names of the bank's recovery files begin: its file name, its folder's name and a short
// hash of its whole path (so that two banks of the same name in different folders are kept
// apart), for instance "SOUNDS.CK1-game-1f0c9a2e-". `bankPath` should be absolute.
std::string recoveryFilePrefix(const std::filesystem::path& bankPath);

// A recovery file's name: the prefix, then the time in UTC, "20261224T155300Z".
std::string recoveryFileName(const std::filesystem::path& bankPath, std::time_t time);

struct RecoveryResult {
    std::filesystem::path file;  // where the bank was written; empty when it was not
    std::string problem;         // why not, for the user
    // When the folder asked for was not used: which, and why ("... was not used, as others can
    // write to it"); the file is then in a folder of its own under the spare root.
    std::string passedOver;
};

// Writes `image` as a new recovery file for `bankPath` in `folder` (made, mode 0700, when
// missing): mode 0600, in full under a temporary name created with O_CREAT | O_EXCL, flushed,
// given the moment its name stands for as its modification time, then its name without
// replacing any file there. Then the bank's recovery files beyond the newest kKeptRecoveryFiles,
// by their modification times, are removed: never the one just written, and never one whose
// time has changed since it was written (saved into, it is the user's file now). A `folder`
// that another user owns, or that others may write to, is not used: the file goes into a new
// folder of its own (mode 0700) under `spareRoot`.
RecoveryResult writeRecoveryFile(FileOps& ops, const std::filesystem::path& folder,
                                 const std::filesystem::path& bankPath,
                                 std::span<const std::uint8_t> image, std::time_t time,
                                 const std::filesystem::path& spareRoot = "/tmp");

}  // namespace tonebank::soundbank
