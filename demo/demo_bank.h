// The demo bank: 63 sound effects of our own, laid out as the editor saves a bank.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects.h"
#include "soundbank/sound_bank.h"

namespace tonebank::demo {

struct DemoSound {
    std::string name;  // up to 12 bytes; a shorter name is padded with NUL bytes
    std::uint8_t attr1 = 0;
    std::uint8_t attr2 = 0;
    Words words;  // tone divisors, without the FF FF that ends the sound
};

// The 63 effects, in bank order.
std::vector<DemoSound> demoSounds();

// The bank of `sounds` (63 of them) in memory: each sound's words and FF FF, with its name and
// attributes, and no header.
soundbank::SoundBank bankOf(const std::vector<DemoSound>& sounds);

// The file the editor saves for bankOf(demoSounds()): the standard header, the directory, the
// sounds back to back from 1024 on, then 13 10.
soundbank::Bytes makeDemoBank();

}  // namespace tonebank::demo
