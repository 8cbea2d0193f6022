// Loading banks: the bytes of the file into the bank, with the load listing written, and back.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "console/text_screen.h"
#include "soundbank/bank_image.h"
#include "soundbank/loader.h"

namespace {

using namespace tonebank;

void BM_LoadDemoBank(benchmark::State& bench) {
    std::ifstream in(TONEBANK_SOURCE_DIR "/demo/SOUNDS.CK1", std::ios::binary);
    soundbank::Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (auto _ : bench) {
        console::TextScreen screen;
        screen.moveTo(19, 80);
        benchmark::DoNotOptimize(soundbank::loadSoundBank(file, screen));
    }
    bench.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_LoadDemoBank);

// A bank of 63 sounds of 300 words each (38952 bytes, past 32 KB): loaded, then its save image
// built, as a save and the loader fuzz target do it.
void BM_LoadAndImageLargeBank(benchmark::State& bench) {
    soundbank::Bytes file = [] {
        soundbank::SoundBank bank;
        for (auto& sound : bank.sounds) {
            sound.sampleData.assign(600, 0x04);
            sound.sampleData.insert(sound.sampleData.end(), {0xFF, 0xFF});
        }
        return soundbank::bankImage(bank).image->bytes;
    }();
    for (auto _ : bench) {
        console::TextScreen screen;
        soundbank::SoundBank bank = soundbank::loadSoundBank(file, screen);
        benchmark::DoNotOptimize(soundbank::bankImage(bank));
    }
    bench.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_LoadAndImageLargeBank);

}  // namespace
