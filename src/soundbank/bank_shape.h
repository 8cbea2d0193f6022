// Telling a file that is plainly no sound bank (a text, a picture, a mistyped name's file) from a
// bank, however damaged, so that the tools never write over the one as if it were the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "soundbank/sound_bank.h"

namespace tonebank::soundbank {

// Why `file` is plainly not a sound bank, or nothing when it may be one. Both must hold: its
// header is neither the game's (beginning "SND\0") nor the sixteen zero bytes a save of the
// editor's own kind writes, and its directory does not read as one (a sound's offset lies
// outside the file's data, past its end or inside the header and directory, or an offset falls
// below the one before it). Bytes past the end read as zeros, as the loader reads them, so an
// empty file is an empty bank; damaged, cut-short and oddly headed banks are banks.
// `fileBytes` is the whole file's size when `file` holds only its start.
std::optional<std::string> notABankReason(const Bytes& file, std::uint64_t fileBytes);
std::optional<std::string> notABankReason(const Bytes& file);

}  // namespace tonebank::soundbank
