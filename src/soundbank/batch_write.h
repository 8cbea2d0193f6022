// Writing a whole bank file from the batch tool: refused while an editor holds the bank open,
// waiting its turn behind another batch command, and as safe as the editor's save (a temporary
// beside the bank, flushed, renamed over it).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "soundbank/bank_image.h"
#include "soundbank/bank_lock.h"
#include "soundbank/file_ops.h"
#include "soundbank/sound_bank.h"

namespace tonebank::soundbank {

// Makes the new file from the bank's current bytes (nothing when there is no file yet).
using ImageMaker = std::function<ImageResult(const std::optional<Bytes>& current)>;

// Replaces the bank file `path` with what `make` builds. An existing bank is opened and held as
// a batch command holds it (holdAsWriter) until it is replaced: another batch command's write is
// waited for, up to a few seconds (`waiting` says so after a second), and the file it renamed
// into place is the one read; refused when an editor has the bank open (the message names it),
// when it can't be written or is no regular file. Temporaries that killed writes left beside the
// bank are removed. The new file keeps the old one's permissions, and a link is followed to the
// file it names; a bank that does not exist is made with the default permissions, and never over
// one that another command made meanwhile (that one is updated instead). Gives "" on
// success, otherwise one line saying why, with the bank on disk as it was.
std::string updateBankFile(FileOps& ops, const std::filesystem::path& path, const ImageMaker& make,
                           const WaitNotice& waiting = {});

}  // namespace tonebank::soundbank
