// The bank as text and a sound from a recording: dump and build of the game's bank (and the demo
// bank), and the reading of ten seconds of audio into words.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "analysis/word_reader.h"
#include "bench_banks.h"
#include "playback/game_driver.h"
#include "playback/synthesis/offline_renderer.h"
#include "soundbank/text_form.h"
#include "soundbank/word_timing.h"

namespace {

using namespace tonebank;

using bench::gameBank;
using bench::load;
using bench::readBank;

void dumpBank(benchmark::State& bench, const std::filesystem::path& path) {
    const soundbank::Bytes file = readBank(path);
    if (file.size() < soundbank::kDataStart) return bench.SkipWithError("no bank");
    const soundbank::SoundBank bank = load(file);
    std::size_t lines = 0;
    for (auto _ : bench) {
        std::string text = soundbank::dumpBankText(file, bank);
        lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        benchmark::DoNotOptimize(text);
    }
    bench.counters["lines"] = static_cast<double>(lines);
}

void buildBank(benchmark::State& bench, const std::filesystem::path& path) {
    const soundbank::Bytes file = readBank(path);
    if (file.size() < soundbank::kDataStart) return bench.SkipWithError("no bank");
    const std::string text = soundbank::dumpBankText(file, load(file));
    for (auto _ : bench) {
        soundbank::TextParse parse = soundbank::parseBankText(text);
        soundbank::ImageResult image = soundbank::textImage(*parse.text);
        benchmark::DoNotOptimize(image);
    }
    bench.counters["text_bytes"] = static_cast<double>(text.size());
}

BENCHMARK_CAPTURE(dumpBank, game, gameBank())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(buildBank, game, gameBank())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dumpBank, demo, std::filesystem::path(TONEBANK_SOURCE_DIR "/demo/SOUNDS.CK1"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(buildBank, demo, std::filesystem::path(TONEBANK_SOURCE_DIR "/demo/SOUNDS.CK1"))
    ->Unit(benchmark::kMicrosecond);

// Ten seconds of a sound as the game plays it: a falling and rising run over the divisors from 100
// to 8000 with a silent word now and then, at the rate given.
void trackTenSeconds(benchmark::State& bench) {
    const int rateHz = static_cast<int>(bench.range(0));
    const auto words = static_cast<std::size_t>(10.0 / soundbank::kWordSeconds);
    soundbank::Bytes data;
    for (std::size_t k = 0; k < words; ++k) {
        const double phase = static_cast<double>(k % 200) / 200.0;
        auto divisor = static_cast<std::uint16_t>(100 + 7900 * std::abs(2 * phase - 1));
        if (k % 7 == 0) divisor = 0;
        data.push_back(soundbank::fileForm(static_cast<std::uint8_t>(divisor & 0xFF)));
        data.push_back(soundbank::fileForm(static_cast<std::uint8_t>(divisor >> 8)));
    }
    data.insert(data.end(), {soundbank::kEndByte, soundbank::kEndByte});
    const std::vector<float> audio =
        playback::renderEvents(playback::gameDriverEvents(data), rateHz);
    for (auto _ : bench) benchmark::DoNotOptimize(analysis::readWords(audio, rateHz));
    bench.counters["audio_seconds"] = static_cast<double>(audio.size()) / rateHz;
}

// Ten seconds of one tone as the game plays it at 44.1 kHz, from 60 Hz to 15 kHz: the reading
// costs about the same at every pitch.
void readTenSecondsOfOneTone(benchmark::State& bench) {
    const double hz = static_cast<double>(bench.range(0));
    const auto divisor = static_cast<std::uint16_t>(std::lround(1193180.0 / hz));
    const auto words = static_cast<std::size_t>(10.0 / soundbank::kWordSeconds);
    soundbank::Bytes data;
    for (std::size_t k = 0; k < words; ++k) {
        data.push_back(soundbank::fileForm(static_cast<std::uint8_t>(divisor & 0xFF)));
        data.push_back(soundbank::fileForm(static_cast<std::uint8_t>(divisor >> 8)));
    }
    data.insert(data.end(), {soundbank::kEndByte, soundbank::kEndByte});
    const std::vector<float> audio =
        playback::renderEvents(playback::gameDriverEvents(data), 44100);
    for (auto _ : bench) benchmark::DoNotOptimize(analysis::readWords(audio, 44100));
}
BENCHMARK(readTenSecondsOfOneTone)
    ->Arg(60)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(15000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(trackTenSeconds)
    ->Arg(44100)
    ->Arg(48000)
    ->Arg(96000)
    ->Arg(192000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
