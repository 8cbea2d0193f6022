// What differs between two banks, in the terms of their text: each sound that differs with its
// rename, attributes, name tail, end and the runs of words inserted, removed or changed (found by
// aligning the two sounds' words), and the header, the bytes after the last sound and the layout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "soundbank/sound_bank.h"
#include "soundbank/word_alignment.h"

namespace tonebank::soundbank {

// A sound as its text gives it: the words before its end word, whether that end word is there,
// and an odd last byte.
struct SoundWords {
    std::vector<std::uint16_t> words;
    bool ended = false;
    std::optional<std::uint8_t> tailByte;
};

// The words of `sound`, read from its sample data as dump reads them.
SoundWords soundWords(const Sound& sound);

// A run of changed words with the alike words around it, as a unified diff's hunk: its lines
// cover the old sound's samples oldStart to oldStart + oldCount - 1, and the new one's likewise.
// A count of 0 gives as start the sample before the change.
struct WordHunk {
    long oldStart = 0;
    long oldCount = 0;
    long newStart = 0;
    long newCount = 0;
    std::vector<AlignedWord> lines;
};

struct SoundDiff {
    int number = 0;
    SoundEntry oldEntry;
    SoundEntry newEntry;
    SoundWords oldWords;
    SoundWords newWords;
    bool renamed = false;            // the name up to its NUL
    bool nameTailChanged = false;    // the name field's bytes after its NUL
    bool attributesChanged = false;  // attr1 or attr2
    bool endChanged = false;         // the end word FF FF there in one and not the other
    bool tailByteChanged = false;
    long changed = 0;   // words in place of others
    long inserted = 0;  // words only the new sound has beyond those
    long removed = 0;   // words only the old sound has beyond those
    std::vector<WordHunk> hunks;
};

struct BankDiff {
    std::array<std::uint8_t, kHeaderBytes> oldHeader{};
    std::array<std::uint8_t, kHeaderBytes> newHeader{};
    bool headerDiffers = false;  // beyond the size field, when each one's size is its own data's
    // The bytes after the last sound, where both banks are laid out as the game's files are.
    std::optional<Bytes> oldTrailer;
    std::optional<Bytes> newTrailer;
    bool trailerDiffers = false;
    // The same sounds, header and trailing bytes, with the data at other offsets.
    bool layoutOnly = false;
    std::vector<SoundDiff> sounds;  // only those that differ, by number

    // Whether the banks hold the same sounds, names, attributes, header and trailing bytes.
    bool alike() const { return !headerDiffers && !trailerDiffers && sounds.empty(); }
};

// The difference from the bank `oldFile` holds (loaded as `oldBank`) to the one in `newFile`,
// with up to `context` alike words around each run of changes.
BankDiff diffBanks(const Bytes& oldFile, const SoundBank& oldBank, const Bytes& newFile,
                   const SoundBank& newBank, long context = 3);

}  // namespace tonebank::soundbank
