// Building the bytes of a saved sound bank: header, directory and data, as one image in memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "soundbank/sound_bank.h"

namespace tonebank::soundbank {

// What a save writes, and the directory offsets it gives the sounds.
struct BankImage {
    Bytes bytes;
    std::array<std::int16_t, kSoundCount> offsets{};
};

// A bank image, or why the bank can't be written.
struct ImageResult {
    std::optional<BankImage> image;
    std::string problem;  // empty when there is an image
};

// The whole file for `bank`: the header (kept when it carries the "SND\0" signature, otherwise
// the standard one, with the size field brought up to date), 63 records whose offsets follow the
// actual lengths of the sounds' data, the data in file form, then 13 10. Refused when a sound or
// the bank outgrows the file's 16-bit fields.
ImageResult bankImage(const SoundBank& bank);

// Puts the offsets an image was built with into the bank's records.
void applyOffsets(SoundBank& bank, const BankImage& image);

}  // namespace tonebank::soundbank
