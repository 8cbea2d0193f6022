// Fuzzes the MIDI reader and the word grid: any bytes read as a file or give a message, a file
// that reads writes out and reads back to the same events, and its first voice lays onto the grid
// within a sound's limits; the same bytes taken as words go out as a file and come back each
// within 1 % of its divisor.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_checks.h"
#include "midi/melody.h"
#include "midi/smf.h"

namespace {

using tonebank::fuzzing::check;
namespace midi = tonebank::midi;

constexpr std::size_t kMaxWords = 16383;  // what a sound holds
constexpr std::size_t kMaxFuzzWords = 512;

void readAsFile(std::span<const std::uint8_t> bytes) {
    const midi::ReadResult read = midi::readFile(bytes);
    check(read.file.has_value() != !read.error.empty());
    if (!read.file) return;
    const midi::ReadResult again = midi::readFile(midi::writeFile(*read.file));
    check(again.file && *again.file == *read.file);
    const midi::MelodyResult melody = midi::melodyWords(*read.file, {}, kMaxWords);
    check(melody.melody.has_value() != !melody.error.empty());
    if (!melody.melody) return;
    check(melody.melody->words.size() <= kMaxWords);
    for (std::uint16_t w : melody.melody->words) check(w != 0xFFFF);
}

void writeAsWords(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint16_t> words;
    for (std::size_t at = 0; at + 1 < bytes.size() && words.size() < kMaxFuzzWords; at += 2) {
        const auto w = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
        words.push_back(w == 0xFFFF ? 0 : w);
    }
    const midi::File file = midi::melodyFile(words, midi::bendRangeFor(words), "FUZZ");
    const midi::ReadResult read = midi::readFile(midi::writeFile(file));
    check(read.file.has_value());
    const midi::MelodyResult back = midi::melodyWords(*read.file, {}, words.size());
    const bool anyNote = std::any_of(words.begin(), words.end(), [](auto w) { return w != 0; });
    check(back.melody.has_value() == anyNote);
    if (!back.melody) return;
    check(back.melody->words.size() == words.size());
    for (std::size_t k = 0; k < words.size(); ++k) {
        const double d = words[k], got = back.melody->words[k];
        check(d == 0 ? got == 0 : std::abs(got - d) <= 0.01 * d);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    readAsFile(bytes);
    writeAsWords(bytes);
    return 0;
}
