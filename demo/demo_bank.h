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

// The file image of `sounds` (63 of them): the "SND\0" header with the size of the data's end, 63
// and 60; the directory; every sound's words and FF FF back to back from 1024 on; then 13 10.
soundbank::Bytes bankImage(const std::vector<DemoSound>& sounds);

// bankImage(demoSounds()).
soundbank::Bytes makeDemoBank();

}  // namespace tonebank::demo
