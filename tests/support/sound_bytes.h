// A sound's bytes for tests and benchmarks, built from the samples or the tones it should hold.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "soundbank/sound_bank.h"

namespace tonebank::testing {

// The bytes of a sound whose samples are `values` (each as the editor shows it, low byte first),
// then the end word FF FF unless `endWord` is false.
template <typename Values>
soundbank::Bytes soundBytes(const Values& values, bool endWord = true) {
    soundbank::Bytes data;
    for (auto value : values) {
        data.push_back(static_cast<std::uint8_t>(value & 0xFF));
        data.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    if (endWord) data.insert(data.end(), {soundbank::kEndByte, soundbank::kEndByte});
    return data;
}

inline soundbank::Bytes soundBytes(std::initializer_list<long> values, bool endWord = true) {
    return soundBytes(std::vector<long>(values), endWord);
}

// The sample that plays tone divisor `divisor`: playback complements both bytes.
constexpr std::uint16_t sampleForDivisor(std::uint16_t divisor) {
    return static_cast<std::uint16_t>(0xFFFF - divisor);
}

// The bytes of a sound that plays `divisors` one word each, then the end word unless `endWord`
// is false.
inline soundbank::Bytes soundPlaying(const std::vector<std::uint16_t>& divisors,
                                     bool endWord = true) {
    std::vector<std::uint16_t> samples;
    for (std::uint16_t d : divisors) samples.push_back(sampleForDivisor(d));
    return soundBytes(samples, endWord);
}

// The one word that plays tone divisor `divisor`.
inline soundbank::Word wordPlaying(std::uint16_t divisor) {
    return soundbank::sampleWord(soundPlaying({divisor}, false), 1);
}

// The word a bank file stores for the sample `value` in memory, and back: the bank holds every
// sample byte from 1 to 254 complemented.
constexpr std::uint16_t fileWord(std::uint16_t value) {
    const auto low = soundbank::fileForm(static_cast<std::uint8_t>(value & 0xFF));
    const auto high = soundbank::fileForm(static_cast<std::uint8_t>(value >> 8));
    return static_cast<std::uint16_t>(high << 8 | low);
}

inline std::vector<std::uint16_t> fileWords(const std::vector<std::uint16_t>& values) {
    std::vector<std::uint16_t> words;
    for (std::uint16_t value : values) words.push_back(fileWord(value));
    return words;
}

// The little-endian word at byte `at` of a bank file.
inline std::uint16_t fileWordAt(const soundbank::Bytes& file, std::size_t at) {
    return static_cast<std::uint16_t>(file.at(at) | (file.at(at + 1) << 8));
}

// The words of sound `k` (1 to 62) of a bank file laid out from 1024 on, as the file holds them,
// up to its end word.
inline std::vector<std::uint16_t> soundWords(const soundbank::Bytes& file, int k) {
    const std::size_t record = 16 + 16 * static_cast<std::size_t>(k - 1);
    const std::size_t from = fileWordAt(file, record), to = fileWordAt(file, record + 16);
    std::vector<std::uint16_t> words;
    for (std::size_t at = from; at + 1 < to; at += 2) {
        if (fileWordAt(file, at) == 0xFFFF) break;
        words.push_back(fileWordAt(file, at));
    }
    return words;
}

}  // namespace tonebank::testing
