#include "soundbank/loader.h"

#include <algorithm>
#include <string>

#include "base/fatal_error.h"

namespace tonebank::soundbank {
namespace {

// A read past the end of the file yields 0 for every missing byte.
std::uint8_t fileByte(const Bytes& file, long position) {
    return (position >= 0 && position < static_cast<long>(file.size())) ? file[position] : 0;
}

std::int16_t word16(const Bytes& file, long position) {
    auto value =
        static_cast<std::uint16_t>(fileByte(file, position) | (fileByte(file, position + 1) << 8));
    return static_cast<std::int16_t>(value);
}

}  // namespace

SoundEntry readEntry(const Bytes& file, int number) {
    long at = kHeaderBytes + kEntryBytes * (number - 1);
    SoundEntry entry;
    entry.offset = word16(file, at);
    entry.attr1 = fileByte(file, at + 2);
    entry.attr2 = fileByte(file, at + 3);
    for (int i = 0; i < kNameBytes; ++i) entry.name[i] = fileByte(file, at + 4 + i);
    return entry;
}

SoundBank loadSoundBank(const Bytes& file, console::TextScreen& screen) {
    SoundBank bank;
    for (int i = 0; i < kHeaderBytes; ++i) bank.header[i] = fileByte(file, i);
    for (int k = 1; k <= kSoundCount; ++k) bank.sound(k).entry = readEntry(file, k);

    for (int k = 1; k < kSoundCount; ++k) {
        Sound& sound = bank.sound(k);
        // The difference wraps modulo 65536 and is read as signed.
        sound.soundLength = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(bank.sound(k + 1).entry.offset - sound.entry.offset));
        screen.write(console::numberText(k));
        screen.write(storedName(sound.entry), console::Controls::show);
        screen.write(" Size: ");
        screen.writeLine(console::numberText(sound.soundLength));
    }

    std::int16_t first = bank.sound(1).entry.offset;
    // The move to the first sound's data adds 1 to its offset in 16-bit signed arithmetic, which
    // overflows from the largest offset on.
    if (first < 0 || first > kMaxFirstOffset) throw FatalError(kBadRecordNumber, "loadSoundBank");

    // Each sound's bytes follow the previous sound's: the offsets of sounds 2 to 62 are not used
    // for reading.
    long position = first;
    for (int k = 1; k < kSoundCount; ++k) {
        Sound& sound = bank.sound(k);
        const long length = std::max<long>(0, sound.soundLength);  // a negative one holds nothing
        // Bytes past the end of the file read as 0, which is 0 in either form.
        const long inFile = std::clamp(static_cast<long>(file.size()) - position, 0L, length);
        if (inFile > 0) {
            const std::uint8_t* from = file.data() + position;
            appendOtherForm(sound.sampleData, from, from + inFile);
        }
        sound.sampleData.resize(static_cast<std::size_t>(length));
        position += length;
    }

    Sound& last = bank.sound(kSoundCount);
    last.sampleData = findLastSound(file, last.entry.offset);
    last.soundLength = static_cast<std::int16_t>(last.sampleData.size());
    return bank;
}

Bytes findLastSound(const Bytes& file, std::int16_t offset) {
    // A bank of more than 32 KB puts sound 63 past 32767, and the save writes that offset in the
    // same 16 bits.
    const long start = filePosition(offset);
    // Sound 63 is no longer than any sound's length can be.
    const long limit = std::min<long>(static_cast<long>(file.size()), start + kMaxSoundBytes);
    for (long at = start; at + 1 < limit; at += 2) {
        if (file[at] == kEndByte && file[at + 1] == kEndByte) {
            Bytes data;
            appendOtherForm(data, file.data() + start, file.data() + at + 2);
            return data;
        }
    }
    return {};
}

}  // namespace tonebank::soundbank
