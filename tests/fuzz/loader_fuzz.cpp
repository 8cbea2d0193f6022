// Fuzzes the loader: any bytes either load or end with the first-offset error, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/fatal_error.h"
#include "console/text_screen.h"
#include "soundbank/loader.h"

using namespace tonebank;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    soundbank::Bytes file(data, data + size);
    console::TextScreen listing;
    try {
        soundbank::SoundBank bank = soundbank::loadSoundBank(file, listing);
        for (int k = 1; k <= soundbank::kSoundCount; ++k) {
            const auto& sound = bank.sound(k);
            // A sound holds its recorded length when that is positive, nothing otherwise.
            std::size_t expected =
                sound.soundLength > 0 ? static_cast<std::size_t>(sound.soundLength) : 0;
            if (sound.sampleData.size() != expected) std::abort();
        }
    } catch (const FatalError& error) {
        if (error.message() != kBadRecordNumber) std::abort();
    }
    return 0;
}
