// Saving the bank over its file so that the old file stays whole until the new one is safely in
// its place: a temporary file beside it, flushed, then renamed over it.
#pragma once

#include <optional>
#include <string>

#include "soundbank/bank_file.h"
#include "soundbank/file_ops.h"
#include "soundbank/sound_bank.h"

namespace tonebank::soundbank {

// The steps of a replace, in order; a failure names the one that failed.
enum class ReplaceStep { none, status, create, lock, mode, write, sync, rename, syncDirectory };

struct ReplaceResult {
    // The new bank file, open read-write and locked, once it has taken the old one's place.
    std::optional<BankFile> file;
    ReplaceStep failedStep = ReplaceStep::none;
    int error = 0;  // errno of the failed step
};

// Who replaces the bank: the editor, whose hold the new file carries from before it has the bank's
// name, or a batch command, whose new file is free for the next one at once.
enum class Replacer { editor, batch };

// Writes `image` to a temporary file in the bank's directory with the old file's permissions,
// locks and flushes it, and renames it over the bank (the file a symbolic link points to, when
// the bank is one). On a failure before the rename the temporary file is removed and the old file
// is untouched. Only the directory flush can fail after the rename: then `file` is set as well.
ReplaceResult replaceBankFile(FileOps& ops, const BankFile& current, const Bytes& image,
                              Replacer replacer = Replacer::editor);

// Saves `bank` over `file`. On success `file` becomes the new file (the old one is closed) and the
// records take the offsets just written. Gives "" after a clean save, otherwise one line for the
// user saying what went wrong. A save that fails leaves the bank, `file` and the file on disk as
// they were.
std::string saveBank(FileOps& ops, std::optional<BankFile>& file, SoundBank& bank);

// What a failed write's errno means to the user, in a few words: "the disk is full", "the folder
// can't be written", or the system's own text in lower case. Shared by the save and the batch
// tool's writes, so that one fault reads the same wherever it happens.
std::string writeErrorText(int error);

}  // namespace tonebank::soundbank
