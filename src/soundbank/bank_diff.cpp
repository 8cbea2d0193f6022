#include "soundbank/bank_diff.h"

#include <algorithm>

#include "soundbank/text_form.h"

namespace tonebank::soundbank {
namespace {

constexpr std::size_t kSizeField = 4;  // the header's 16-bit size of the data, after "SND\0"

// Where the data end as a save's size field gives it: 1024 and every sound's bytes.
long dataEnd(const SoundBank& bank) {
    long end = kDataStart;
    for (const Sound& sound : bank.sounds) end += static_cast<long>(sound.sampleData.size());
    return end;
}

std::array<std::uint8_t, kHeaderBytes> headerOf(const Bytes& file) {
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::copy_n(file.begin(), std::min<std::size_t>(file.size(), kHeaderBytes), header.begin());
    return header;
}

// Whether the header's size field is the one a save would give the bank: it then follows the
// sounds, and a sound that grew is no change of the header.
bool sizeFollowsData(const std::array<std::uint8_t, kHeaderBytes>& header, const SoundBank& bank) {
    const bool signed_ = header[0] == 'S' && header[1] == 'N' && header[2] == 'D' && header[3] == 0;
    const long size = header[kSizeField] | (header[kSizeField + 1] << 8);
    return signed_ && size == (dataEnd(bank) & 0xFFFF);
}

std::size_t nameLength(const SoundEntry& entry) {
    return static_cast<std::size_t>(std::find(entry.name.begin(), entry.name.end(), 0) -
                                    entry.name.begin());
}

// The runs of changes in `steps`, each with up to `context` alike words either side; runs whose
// context would touch or overlap are one hunk.
std::vector<WordHunk> hunksOf(const std::vector<AlignedWord>& steps, long context) {
    std::vector<WordHunk> hunks;
    const auto isChange = [](const AlignedWord& s) { return s.kind != AlignedWord::Kind::common; };
    const long count = static_cast<long>(steps.size());
    long at = 0;
    while (true) {
        auto first = std::find_if(steps.begin() + at, steps.end(), isChange);
        if (first == steps.end()) break;
        long begin = std::max(0L, static_cast<long>(first - steps.begin()) - context);
        // On over the changes that follow, and over alike words between changes where the two
        // contexts would touch.
        long lastChange = static_cast<long>(first - steps.begin());
        for (long i = lastChange + 1; i < count; ++i) {
            if (isChange(steps[i])) {
                lastChange = i;
            } else if (i - lastChange > 2 * context) {
                break;
            }
        }
        const long end = std::min(count, lastChange + 1 + context);
        WordHunk hunk;
        hunk.lines.assign(steps.begin() + begin, steps.begin() + end);
        for (const AlignedWord& line : hunk.lines) {
            if (line.kind != AlignedWord::Kind::added) {
                if (hunk.oldCount++ == 0) hunk.oldStart = line.oldSample;
            }
            if (line.kind != AlignedWord::Kind::removed) {
                if (hunk.newCount++ == 0) hunk.newStart = line.newSample;
            }
        }
        // An empty side starts at the sample before the change, as a unified diff has it: the
        // last of that side's samples before the hunk.
        const auto samplesBefore = [&](AlignedWord::Kind without) {
            return static_cast<long>(
                std::count_if(steps.begin(), steps.begin() + begin,
                              [without](const AlignedWord& s) { return s.kind != without; }));
        };
        if (hunk.oldCount == 0) hunk.oldStart = samplesBefore(AlignedWord::Kind::added);
        if (hunk.newCount == 0) hunk.newStart = samplesBefore(AlignedWord::Kind::removed);
        hunks.push_back(std::move(hunk));
        at = end;
    }
    return hunks;
}

// Counts the words changed in place, inserted and removed: in each run of changes, as many
// words as both sides have are changed, the rest inserted or removed.
void countChanges(const std::vector<AlignedWord>& steps, SoundDiff& diff) {
    long removed = 0, added = 0;
    const auto close = [&] {
        const long changed = std::min(removed, added);
        diff.changed += changed;
        diff.removed += removed - changed;
        diff.inserted += added - changed;
        removed = added = 0;
    };
    for (const AlignedWord& step : steps) {
        if (step.kind == AlignedWord::Kind::common) close();
        if (step.kind == AlignedWord::Kind::removed) ++removed;
        if (step.kind == AlignedWord::Kind::added) ++added;
    }
    close();
}

std::optional<SoundDiff> diffSound(int number, const Sound& before, const Sound& after,
                                   long context) {
    SoundDiff diff;
    diff.number = number;
    diff.oldEntry = before.entry;
    diff.newEntry = after.entry;
    diff.oldWords = soundWords(before);
    diff.newWords = soundWords(after);
    const std::size_t oldName = nameLength(before.entry), newName = nameLength(after.entry);
    diff.renamed = !std::equal(before.entry.name.begin(), before.entry.name.begin() + oldName,
                               after.entry.name.begin(), after.entry.name.begin() + newName);
    // What follows the NUL, zeros counting as nothing, as dump writes a name-tail.
    const auto tail = [](const SoundEntry& entry, std::size_t length) {
        Bytes bytes(entry.name.begin() + static_cast<long>(std::min(length + 1, entry.name.size())),
                    entry.name.end());
        while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
        return bytes;
    };
    diff.nameTailChanged = tail(before.entry, oldName) != tail(after.entry, newName);
    diff.attributesChanged =
        before.entry.attr1 != after.entry.attr1 || before.entry.attr2 != after.entry.attr2;
    diff.endChanged = diff.oldWords.ended != diff.newWords.ended;
    diff.tailByteChanged = diff.oldWords.tailByte != diff.newWords.tailByte;
    if (diff.oldWords.words != diff.newWords.words) {
        const std::vector<AlignedWord> steps = alignWords(diff.oldWords.words, diff.newWords.words);
        countChanges(steps, diff);
        diff.hunks = hunksOf(steps, context);
    }
    const bool differs = diff.renamed || diff.nameTailChanged || diff.attributesChanged ||
                         diff.endChanged || diff.tailByteChanged || !diff.hunks.empty();
    if (!differs) return std::nullopt;
    return diff;
}

std::optional<Bytes> trailerOf(const Bytes& file, const SoundBank& bank) {
    const auto end = gameLayoutEnd(file, bank);
    if (!end) return std::nullopt;
    return Bytes(file.begin() + static_cast<long>(*end), file.end());
}

}  // namespace

SoundWords soundWords(const Sound& sound) {
    Bytes data;
    appendOtherForm(data, sound.sampleData.data(),
                    sound.sampleData.data() + sound.sampleData.size());
    SoundWords result;
    result.ended = data.size() >= 2 && data.size() % 2 == 0 && data.end()[-1] == kEndByte &&
                   data.end()[-2] == kEndByte;
    const std::size_t words = result.ended ? data.size() / 2 - 1 : data.size() / 2;
    result.words.reserve(words);
    for (std::size_t w = 0; w < words; ++w) {
        result.words.push_back(static_cast<std::uint16_t>(data[2 * w] | (data[2 * w + 1] << 8)));
    }
    if (data.size() % 2 == 1) result.tailByte = data.back();
    return result;
}

BankDiff diffBanks(const Bytes& oldFile, const SoundBank& oldBank, const Bytes& newFile,
                   const SoundBank& newBank, long context) {
    BankDiff diff;
    diff.oldHeader = headerOf(oldFile);
    diff.newHeader = headerOf(newFile);
    auto oldHeader = diff.oldHeader, newHeader = diff.newHeader;
    if (sizeFollowsData(oldHeader, oldBank) && sizeFollowsData(newHeader, newBank)) {
        for (std::size_t i = kSizeField; i < kSizeField + 2; ++i) oldHeader[i] = newHeader[i] = 0;
    }
    diff.headerDiffers = oldHeader != newHeader;
    diff.oldTrailer = trailerOf(oldFile, oldBank);
    diff.newTrailer = trailerOf(newFile, newBank);
    diff.trailerDiffers =
        diff.oldTrailer && diff.newTrailer && *diff.oldTrailer != *diff.newTrailer;
    for (int k = 1; k <= kSoundCount; ++k) {
        if (auto sound = diffSound(k, oldBank.sound(k), newBank.sound(k), context)) {
            diff.sounds.push_back(std::move(*sound));
        }
    }
    diff.layoutOnly = diff.alike() && oldFile != newFile;
    return diff;
}

}  // namespace tonebank::soundbank
