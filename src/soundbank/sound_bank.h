// The sound bank in memory: 63 directory entries with their sounds' sample bytes, and the rules
// for addressing samples in those bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tonebank::soundbank {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kSoundCount = 63;
inline constexpr int kHeaderBytes = 16;
inline constexpr int kEntryBytes = 16;
inline constexpr int kNameBytes = 12;
inline constexpr int kDataStart = kHeaderBytes + kSoundCount * kEntryBytes;  // 1024
inline constexpr std::uint8_t kSpace = 32;
inline constexpr std::uint8_t kEndByte = 255;  // a sound ends with the word FF FF

// The limits of the file's 16-bit fields. A sound's length is read back as the signed difference
// of two offsets and held in the signed soundLength, so a sound's data is at most 32767 bytes;
// the offsets and the header's size field are unsigned, so the data end at offset 65535 at most.
inline constexpr long kMaxSoundBytes = 32767;
inline constexpr long kMaxFileOffset = 65535;

// One 16-byte directory record.
struct SoundEntry {
    std::int16_t offset = 0;  // file position of the sound's first sample byte
    std::uint8_t attr1 = 0;
    std::uint8_t attr2 = 0;
    std::array<std::uint8_t, kNameBytes> name{};  // used as stored: no terminator, nothing trimmed

    friend bool operator==(const SoundEntry&, const SoundEntry&) = default;
};

// The name's 12 bytes as text, NULs and all, as the loader lists it and the sound list shows it.
inline std::string_view storedName(const SoundEntry& entry) {
    return {reinterpret_cast<const char*>(entry.name.data()), entry.name.size()};
}

struct Sound {
    SoundEntry entry;
    std::int16_t soundLength = 0;  // bytes, terminator included
    Bytes sampleData;              // memory form (see fileForm)

    friend bool operator==(const Sound&, const Sound&) = default;
};

struct SoundBank {
    std::array<std::uint8_t, kHeaderBytes> header{};  // as found in the file
    std::array<Sound, kSoundCount> sounds{};

    // Sounds are numbered 1 to 63.
    Sound& sound(int number) { return sounds.at(number - 1); }
    const Sound& sound(int number) const { return sounds.at(number - 1); }

    friend bool operator==(const SoundBank&, const SoundBank&) = default;
};

// Where a directory offset points in the file. The 16 bits are read unsigned by every reader (the
// loader, the save, the check), so a bank may reach past 32 KB.
constexpr long filePosition(std::int16_t offset) {
    return static_cast<std::uint16_t>(offset);
}

// Sample bytes are held complemented: 1..254 become 255 - b, 0 and 255 stay. Its own inverse.
constexpr std::uint8_t fileForm(std::uint8_t b) {
    return (b == 0 || b == 255) ? b : static_cast<std::uint8_t>(255 - b);
}

// The sample data, in memory form, of a sound whose file holds `words` (each low byte first)
// and then the end word.
inline Bytes sampleDataOf(const std::vector<std::uint16_t>& words) {
    Bytes data;
    data.reserve(2 * words.size() + 2);
    for (std::uint16_t word : words) {
        data.push_back(fileForm(static_cast<std::uint8_t>(word & 0xFF)));
        data.push_back(fileForm(static_cast<std::uint8_t>(word >> 8)));
    }
    data.insert(data.end(), {kEndByte, kEndByte});
    return data;
}

// Appends the bytes of [first, last) to `out` switched between file and memory form: a whole
// sound at once, by table.
inline void appendOtherForm(Bytes& out, const std::uint8_t* first, const std::uint8_t* last) {
    static constexpr auto kTable = [] {
        std::array<std::uint8_t, 256> table{};
        for (int b = 0; b < 256; ++b) table[b] = fileForm(static_cast<std::uint8_t>(b));
        return table;
    }();
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(last - first));
    for (std::uint8_t* to = out.data() + at; first != last; ++first, ++to) *to = kTable[*first];
}

// Byte `position` (1-based) of `data`; a position past the end reads as a space.
inline std::uint8_t byteAt(const Bytes& data, long position) {
    return (position >= 1 && position <= static_cast<long>(data.size())) ? data[position - 1]
                                                                         : kSpace;
}

// A sample as stored: its low byte, then its high byte.
using Word = std::array<std::uint8_t, 2>;

// Sample `k` (1-based) is bytes 2k-1 (low) and 2k (high): this is the index of its low byte.
constexpr std::size_t sampleIndex(long k) {
    return 2 * static_cast<std::size_t>(k) - 2;
}

// Sample `k`'s bytes; a byte past the end reads as a space.
inline Word sampleWord(const Bytes& data, long k) {
    return {byteAt(data, 2 * k - 1), byteAt(data, 2 * k)};
}

// Sample `k` as a number, low byte first; a sample past the end reads as 8224.
inline std::int32_t sampleValue(const Bytes& data, long k) {
    const Word word = sampleWord(data, k);
    return word[1] * 256 + word[0];
}

// The samples are the byte pairs from the start that end before the string's last two bytes
// (the end word). An even string of L bytes holds (L - 2) / 2 of them; an odd one leaves a stray
// byte between its samples and its last two bytes; a string shorter than 2 bytes holds none.
inline long wholeSamples(const Bytes& data) {
    const auto length = static_cast<long>(data.size());
    return length >= 2 ? (length - 2) / 2 : 0;
}

// Whether sample `k` (1-based) is one of them: its bytes 2k - 1 and 2k exist and are not the
// end word's.
inline bool holdsSample(const Bytes& data, long k) {
    return k >= 1 && k <= wholeSamples(data);
}

// The first of the whole samples that is FF FF, or 0 when none is. Every reader of a sound (the
// game, the editor's playback) stops at the first FF FF word, so the samples after it are never
// played.
inline long firstEndSample(const Bytes& data) {
    const long samples = wholeSamples(data);
    for (long k = 1; k <= samples; ++k) {
        // Byte by byte: the samples are all inside the string, and a word compared as an array
        // goes through memcmp, which the fuzzers' tracing makes the slowest part of a check.
        const std::size_t at = sampleIndex(k);
        if (data[at] == kEndByte && data[at + 1] == kEndByte) return k;
    }
    return 0;
}

// The samples a reader plays: the whole samples before the first that is FF FF.
inline long playedSamples(const Bytes& data) {
    const long end = firstEndSample(data);
    return end == 0 ? wholeSamples(data) : end - 1;
}

// Sets sample `k`, which must be one of the whole samples.
inline void setSampleWord(Bytes& data, long k, Word word) {
    data[sampleIndex(k)] = word[0];
    data[sampleIndex(k) + 1] = word[1];
}

}  // namespace tonebank::soundbank
