// Fuzzes the save on banks of every size up to what the file's 16-bit fields hold: every image
// the save writes passes the check (which only points out an FF FF among a sound's samples) and
// loads back to the same sounds, names and attributes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/text_screen.h"
#include "fuzz_checks.h"
#include "soundbank/bank_image.h"
#include "soundbank/check.h"
#include "soundbank/loader.h"

using namespace tonebank;
using fuzzing::check;

namespace {

// Reads the input as a bank, a few bytes per sound, so that a short input makes a large bank.
class BankReader {
  public:
    BankReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t next() { return size_ == 0 ? 0 : data_[at_++ % size_]; }

    // A sound as a user can make one: whole words, ending with an FF FF word. A user may also
    // store FF FF among the words; sound 63 is left without, since its first FF FF is where the
    // file says it ends.
    void fillSound(soundbank::Sound& sound, bool last) {
        // Up to 1023 words, so that banks land on both sides of 32 KB and of the 64 KB limit.
        const int words = (next() | (next() << 8)) % 1024;
        const std::uint8_t low = next(), high = next(), step = next();
        soundbank::Bytes& bytes = sound.sampleData;
        bytes.resize(2 * static_cast<std::size_t>(words) + 2, soundbank::kEndByte);
        for (int w = 0; w < words; ++w) {
            auto a = static_cast<std::uint8_t>(low + w * step);
            auto b = static_cast<std::uint8_t>(high + (w >> 3));
            if (last && a == soundbank::kEndByte && b == soundbank::kEndByte) b = 0;
            bytes[soundbank::sampleIndex(w + 1)] = a;
            bytes[soundbank::sampleIndex(w + 1) + 1] = b;
        }
        sound.soundLength = static_cast<std::int16_t>(bytes.size());
        sound.entry.attr1 = next();
        sound.entry.attr2 = next();
        for (auto& c : sound.entry.name) c = next();
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BankReader reader(data, size);
    soundbank::SoundBank bank;
    for (auto& b : bank.header) b = reader.next();
    const bool signature = size > 0 && data[0] % 2 == 0;
    if (signature) {  // half the banks carry the signature and keep the rest of their header
        bank.header[0] = 'S';
        bank.header[1] = 'N';
        bank.header[2] = 'D';
        bank.header[3] = 0;
    }
    long dataEnd = soundbank::kDataStart;
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        reader.fillSound(bank.sound(k), k == soundbank::kSoundCount);
        dataEnd += static_cast<long>(bank.sound(k).sampleData.size());
    }

    auto saved = soundbank::bankImage(bank);
    // Refused exactly when the data would end past what the 16-bit offsets can address.
    check(saved.image.has_value() == (dataEnd <= soundbank::kMaxFileOffset));
    if (!saved.image) return 0;
    const soundbank::Bytes& file = saved.image->bytes;
    check(file.size() == static_cast<std::size_t>(dataEnd) + 2);
    // The check passes the file, but for the sounds that hold an FF FF among their samples: it
    // reports where each one stops being played, and only that.
    std::array<bool, soundbank::kSoundCount + 1> reported{};
    for (const auto& problem : soundbank::checkBankFile(file)) {
        check(problem.sound >= 1 && !reported[problem.sound]);
        check(problem.text.find("is FF FF") != std::string::npos);
        reported[problem.sound] = true;
    }
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        check(reported[k] == (soundbank::firstEndSample(bank.sound(k).sampleData) != 0));
    }

    console::TextScreen listing;
    soundbank::SoundBank reloaded = soundbank::loadSoundBank(file, listing);
    // The header's size field gives where the data end.
    check((reloaded.header[4] | reloaded.header[5] << 8) == dataEnd);
    if (signature) {
        check(std::equal(bank.header.begin(), bank.header.begin() + 4, reloaded.header.begin()));
        check(std::equal(bank.header.begin() + 6, bank.header.end(), reloaded.header.begin() + 6));
    }
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        check(reloaded.sound(k).sampleData == bank.sound(k).sampleData);
        check(reloaded.sound(k).entry.attr1 == bank.sound(k).entry.attr1);
        check(reloaded.sound(k).entry.attr2 == bank.sound(k).entry.attr2);
        check(reloaded.sound(k).entry.name == bank.sound(k).entry.name);
        check(reloaded.sound(k).entry.offset == saved.image->offsets[k - 1]);
    }
    return 0;
}
