// Fuzzes diff on memory images: two sounds made from the input's words, and two banks made from
// its two halves. The hunks alone turn the first sound's words into the second's, each line at
// its own positions; the counts add up; a bank is alike itself and two banks are alike both ways
// round or neither.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/fatal_error.h"
#include "console/text_screen.h"
#include "fuzz_checks.h"
#include "soundbank/bank_diff.h"
#include "soundbank/bank_image.h"
#include "soundbank/loader.h"

using namespace tonebank;
using fuzzing::check;
using soundbank::AlignedWord;
using soundbank::Bytes;

namespace {

// Aligning two long unlike sounds takes time in the square of their length, which the fuzzer's
// instrumentation multiplies: some hundreds of words, and two banks of a few sounds, say as much.
constexpr std::size_t kMaxWordsInput = 1024;
constexpr std::size_t kMaxBanksInput = 3200;

// A bank of one sound holding `words`, as a save lays it out.
Bytes bankOf(const std::vector<std::uint16_t>& words) {
    soundbank::SoundBank bank;
    bank.sound(1).sampleData = soundbank::sampleDataOf(words);
    bank.sound(1).soundLength = static_cast<std::int16_t>(bank.sound(1).sampleData.size());
    return soundbank::bankImage(bank).image->bytes;
}

std::optional<soundbank::SoundBank> load(const Bytes& file) {
    console::TextScreen screen;
    try {
        return soundbank::loadSoundBank(file, screen);
    } catch (const FatalError&) {
        return std::nullopt;
    }
}

// The second sound's words from the first's and the hunks, as patch applies a unified diff.
void checkHunksPatch(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b,
                     const soundbank::SoundDiff& sound) {
    std::vector<std::uint16_t> patched;
    long next = 1;
    for (const soundbank::WordHunk& hunk : sound.hunks) {
        const long first = hunk.oldCount == 0 ? hunk.oldStart + 1 : hunk.oldStart;
        check(first >= next);
        for (; next < first; ++next) patched.push_back(a.at(static_cast<std::size_t>(next - 1)));
        long olds = 0, news = 0;
        for (const AlignedWord& line : hunk.lines) {
            if (line.kind != AlignedWord::Kind::added) {
                check(line.oldSample == next);
                check(line.word == a.at(static_cast<std::size_t>(next - 1)));
                ++next;
                ++olds;
            }
            if (line.kind != AlignedWord::Kind::removed) {
                patched.push_back(line.word);
                check(line.newSample == static_cast<long>(patched.size()));
                ++news;
            }
        }
        check(olds == hunk.oldCount && news == hunk.newCount);
    }
    for (; next <= static_cast<long>(a.size()); ++next) {
        patched.push_back(a.at(static_cast<std::size_t>(next - 1)));
    }
    check(patched == b);
    check(static_cast<long>(a.size()) - sound.removed + sound.inserted ==
          static_cast<long>(b.size()));
}

void fuzzWords(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > kMaxWordsInput) return;
    // The first byte splits the rest and says how few values the words take, so that the
    // alignment meets many words that match by chance.
    const std::size_t split = 1 + (size - 1) * data[0] / 256;
    const std::uint16_t values = static_cast<std::uint16_t>(2 + data[0] % 7);
    std::vector<std::uint16_t> a, b;
    for (std::size_t i = 1; i < size; ++i) {
        (i < split ? a : b).push_back(static_cast<std::uint16_t>(data[i] % values));
    }
    const Bytes fileA = bankOf(a), fileB = bankOf(b);
    const auto bankA = load(fileA), bankB = load(fileB);
    check(bankA && bankB);
    const soundbank::BankDiff diff =
        soundbank::diffBanks(fileA, *bankA, fileB, *bankB, static_cast<long>(data[0] % 4));
    check(diff.alike() == (a == b));
    if (a != b) {
        check(diff.sounds.size() == 1 && diff.sounds[0].number == 1);
        checkHunksPatch(a, b, diff.sounds[0]);
    }
}

void fuzzBanks(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxBanksInput) return;
    const Bytes a(data, data + size / 2), b(data + size / 2, data + size);
    const auto bankA = load(a), bankB = load(b);
    if (!bankA || !bankB) return;
    check(soundbank::diffBanks(a, *bankA, a, *bankA).alike());
    const bool alike = soundbank::diffBanks(a, *bankA, b, *bankB).alike();
    check(alike == soundbank::diffBanks(b, *bankB, a, *bankA).alike());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] % 2 == 0) {
        fuzzWords(data, size);
    } else {
        fuzzBanks(data, size);
    }
    return 0;
}
