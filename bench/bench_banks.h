// The banks the benchmarks read: the game's own, which lives beside the repository, and bank
// files loaded into memory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/text_screen.h"
#include "soundbank/loader.h"

namespace tonebank::bench {

// The game's own bank is not part of the repository: TONEBANK_GAME_BANK, or the shared folder
// beside the checkout.
inline std::filesystem::path gameBank() {
    const char* setting = std::getenv("TONEBANK_GAME_BANK");
    return setting ? std::filesystem::path(setting)
                   : std::filesystem::path(TONEBANK_SOURCE_DIR) / "../shared/data/SOUNDS.CK1";
}

inline soundbank::Bytes readBank(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bank a file loads to, its listing put aside.
inline soundbank::SoundBank load(const soundbank::Bytes& file) {
    console::TextScreen screen;
    return soundbank::loadSoundBank(file, screen);
}

}  // namespace tonebank::bench
