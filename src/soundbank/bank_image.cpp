#include "soundbank/bank_image.h"

#include <fmt/format.h>

namespace tonebank::soundbank {
namespace {

constexpr std::uint16_t kStandardSoundCount = 63;
constexpr std::uint16_t kStandardSecondField = 60;

void putWord(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

bool hasSignature(const std::array<std::uint8_t, kHeaderBytes>& header) {
    return header[0] == 'S' && header[1] == 'N' && header[2] == 'D' && header[3] == 0;
}

// Readers other than the game check the signature, then take the file size at +4 and the sound
// count at +6; the bytes after the signature are kept when a header carries it.
Bytes headerBytes(const SoundBank& bank, std::uint16_t dataEnd) {
    Bytes header(bank.header.begin(), bank.header.end());
    if (!hasSignature(bank.header)) {
        header.assign(kHeaderBytes, 0);
        header[0] = 'S';
        header[1] = 'N';
        header[2] = 'D';
        putWord(header, 6, kStandardSoundCount);
        putWord(header, 8, kStandardSecondField);
    }
    putWord(header, 4, dataEnd);
    return header;
}

}  // namespace

ImageResult bankImage(const SoundBank& bank) {
    BankImage image;
    // Offsets follow the data actually held: a recorded length can differ from it for a sound
    // loaded with a negative length or changed while its length was odd.
    long running = kDataStart;
    for (int s = 1; s <= kSoundCount; ++s) {
        const auto length = static_cast<long>(bank.sound(s).sampleData.size());
        if (length > kMaxSoundBytes) {
            return {std::nullopt,
                    fmt::format("sound {} is {} bytes, over {}", s, length, kMaxSoundBytes)};
        }
        image.offsets[s - 1] = static_cast<std::int16_t>(static_cast<std::uint16_t>(running));
        running += length;
    }
    if (running > kMaxFileOffset) {
        return {std::nullopt,
                fmt::format("the bank would be {} bytes, over {}", running, kMaxFileOffset)};
    }

    Bytes& out = image.bytes;
    const Bytes header = headerBytes(bank, static_cast<std::uint16_t>(running));
    out.reserve(static_cast<std::size_t>(running) + 2);
    out.insert(out.end(), header.begin(), header.end());
    for (int s = 1; s <= kSoundCount; ++s) {
        const SoundEntry& entry = bank.sound(s).entry;
        const auto offset = static_cast<std::uint16_t>(image.offsets[s - 1]);
        out.push_back(static_cast<std::uint8_t>(offset & 0xFF));
        out.push_back(static_cast<std::uint8_t>(offset >> 8));
        out.push_back(entry.attr1);
        out.push_back(entry.attr2);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
    }
    for (const Sound& sound : bank.sounds) {
        const Bytes& data = sound.sampleData;
        appendOtherForm(out, data.data(), data.data() + data.size());
    }
    out.push_back(13);
    out.push_back(10);
    return {std::move(image), {}};
}

void applyOffsets(SoundBank& bank, const BankImage& image) {
    for (int s = 1; s <= kSoundCount; ++s) bank.sound(s).entry.offset = image.offsets[s - 1];
}

}  // namespace tonebank::soundbank
