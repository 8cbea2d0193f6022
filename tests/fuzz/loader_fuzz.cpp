// Fuzzes the loader: any bytes either load or end with the first-offset error, never a crash; a
// bank that loads saves and reloads to the same bank.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/fatal_error.h"
#include "console/text_screen.h"
#include "soundbank/bank_image.h"
#include "soundbank/loader.h"

using namespace tonebank;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// What survives a save: every sound's data, attributes and name.
void checkSameContent(const soundbank::SoundBank& a, const soundbank::SoundBank& b) {
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        check(a.sound(k).sampleData == b.sound(k).sampleData);
        check(a.sound(k).entry.attr1 == b.sound(k).entry.attr1);
        check(a.sound(k).entry.attr2 == b.sound(k).entry.attr2);
        check(a.sound(k).entry.name == b.sound(k).entry.name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    soundbank::Bytes file(data, data + size);
    console::TextScreen listing;
    soundbank::SoundBank bank;
    try {
        bank = soundbank::loadSoundBank(file, listing);
    } catch (const FatalError& error) {
        check(error.message() == kBadRecordNumber);
        return 0;
    }
    for (int k = 1; k < soundbank::kSoundCount; ++k) {
        const auto& sound = bank.sound(k);
        // A sound holds its recorded length when that is positive, nothing otherwise.
        auto expected = sound.soundLength > 0 ? static_cast<std::size_t>(sound.soundLength) : 0;
        check(sound.sampleData.size() == expected);
    }

    auto saved = soundbank::bankImage(bank);
    if (!saved.image) return 0;  // too large for the file's 16-bit fields: refused, not written
    soundbank::SoundBank reloaded = soundbank::loadSoundBank(saved.image->bytes, listing);
    checkSameContent(bank, reloaded);
    auto again = soundbank::bankImage(reloaded);
    check(again.image && again.image->bytes == saved.image->bytes);
    return 0;
}
