// Reading a sound bank from the bytes of its file, writing the load listing as it goes.
#pragma once

#include "console/text_screen.h"
#include "soundbank/sound_bank.h"

namespace tonebank::soundbank {

// The most of a file the loader ever looks at: the data of 63 sounds of at most 32767 bytes each
// cannot reach past this, so a larger file is not read in whole.
inline constexpr std::size_t kMaxBankReadBytes = 4u << 20;

// The first sound's offset, read signed, must lie in 0..32766 for the bank to load.
inline constexpr std::int16_t kMaxFirstOffset = 32766;

// Directory record `number` (1..63) of `file`; bytes past its end read as 0.
SoundEntry readEntry(const Bytes& file, int number);

// Fills a bank from `file` (bytes past its end read as 0) and writes one listing line per sound
// 1 to 62 on `screen`. A first offset outside 0..32766 raises FatalError("Bad record number")
// after the listing.
SoundBank loadSoundBank(const Bytes& file, console::TextScreen& screen);

// Sound 63's data: from its offset (unsigned) up to and including the first FF FF word at an even
// distance from it, within the file and at most 32766 bytes long; empty when there is none.
Bytes findLastSound(const Bytes& file, std::int16_t offset);

}  // namespace tonebank::soundbank
