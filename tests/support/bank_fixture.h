// Builds sound-bank files byte by byte for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "soundbank/sound_bank.h"

namespace tonebank::testing {

using soundbank::Bytes;

struct FixtureSound {
    std::string name;                  // up to 12 bytes; padded with NUL
    std::vector<std::uint16_t> words;  // file-form words; the FF FF terminator is added
    std::uint8_t attr1 = 0;
    std::uint8_t attr2 = 0;
};

// A well-formed bank: the given sounds first (the rest empty but terminated), data from 1024 on,
// offsets following the data, header "SND\0" with the data's end, 63, 60.
Bytes makeBankFile(const std::vector<FixtureSound>& sounds);

// The bank that `file` loads as, with the loader's listing left unseen.
soundbank::SoundBank loadBank(const Bytes& file);

inline void putWord(Bytes& file, std::size_t at, std::uint16_t value) {
    if (file.size() < at + 2) file.resize(at + 2);
    file[at] = static_cast<std::uint8_t>(value & 0xFF);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes);

// The game's own bank, which is not part of the repository: $TONEBANK_GAME_BANK, else where this
// machine keeps it; nothing when it is not there.
std::optional<std::filesystem::path> gameBankPath();
Bytes readFile(const std::filesystem::path& path);

// A fresh empty directory under the system's temporary directory, removed on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace tonebank::testing
