// MIDI files: a sound of the most words a sound holds written and read back to words, and the
// most crowded file the reader takes (tempo changes between all its notes) laid onto the grid.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "midi/melody.h"
#include "midi/smf.h"

namespace {

using namespace tonebank;

constexpr std::size_t kMostWords = 16383;

void midiRoundTrip(benchmark::State& bench) {
    std::vector<std::uint16_t> words;
    for (std::size_t k = 0; k < kMostWords; ++k) {
        words.push_back(static_cast<std::uint16_t>(k % 7 == 0 ? 0 : 60 + (k * 37) % 20000));
    }
    for (auto _ : bench) {
        const midi::Bytes file = midi::writeFile(midi::melodyFile(words, 12, "BENCH"));
        const midi::ReadResult read = midi::readFile(file);
        benchmark::DoNotOptimize(midi::melodyWords(*read.file, {}, kMostWords));
    }
}
BENCHMARK(midiRoundTrip)->Unit(benchmark::kMillisecond);

// Nearly the largest file the reader takes: a note a tick, each after a tempo change.
midi::Bytes crowdedFile() {
    midi::Bytes track;
    constexpr int kNotes = 260000;
    for (int i = 0; i < kNotes; ++i) {
        const std::uint32_t tempo = 400000 + static_cast<std::uint32_t>(i % 1000);
        track.insert(track.end(),
                     {0x00, 0xFF, 0x51, 0x03, static_cast<std::uint8_t>(tempo >> 16),
                      static_cast<std::uint8_t>(tempo >> 8), static_cast<std::uint8_t>(tempo)});
        track.insert(track.end(), {0x00, 0x90, static_cast<std::uint8_t>(40 + i % 40), 100, 0x01,
                                   0x80, static_cast<std::uint8_t>(40 + i % 40), 0});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    midi::Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x00, 0x60, 'M', 'T', 'r', 'k'};
    const auto n = static_cast<std::uint32_t>(track.size());
    file.insert(file.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                             static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

void midiCrowdedFile(benchmark::State& bench) {
    const midi::Bytes file = crowdedFile();
    for (auto _ : bench) {
        const midi::ReadResult read = midi::readFile(file);
        benchmark::DoNotOptimize(midi::melodyWords(*read.file, {}, kMostWords));
    }
    bench.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(midiCrowdedFile)->Unit(benchmark::kMillisecond);

}  // namespace
