// Loading the demo bank: the bytes of the file into the bank, with the load listing written.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "console/text_screen.h"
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

}  // namespace
