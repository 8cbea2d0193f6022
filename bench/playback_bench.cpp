// Playback figures: how far aliases lie below the harmonics of the synthesised square, how soon
// the next tone follows a rest's beginning in real time, how far live playback's word edges lie
// from the offline rendering's, the CPU that playing and waiting afterwards take, and how fast
// sounds render offline.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "playback/device/sdl_output.h"
#include "playback/device/silent_output.h"
#include "playback/live/realtime_renderer.h"
#include "playback/live/realtime_speaker.h"
#include "playback/model/clock.h"
#include "playback/model/event_timeline.h"
#include "playback/model/speaker.h"
#include "playback/model/tone_generator.h"
#include "playback/playback.h"
#include "playback/synthesis/offline_renderer.h"
#include "playback/synthesis/speaker_synth.h"
#include "support/signal_analysis.h"
#include "support/sound_bytes.h"

namespace {

using namespace tonebank;
using namespace tonebank::playback;

constexpr int kRate = 48000;

// A sound of `words` words cycling through a spread of tones.
soundbank::Bytes benchSound(int words) {
    std::vector<std::uint16_t> divisors;
    for (int k = 0; k < words; ++k) {
        divisors.push_back(static_cast<std::uint16_t>(200 + (k * 373) % 6000));
    }
    return testing::soundPlaying(divisors);
}

constexpr int kTenSeconds = 1457;  // words

// A steady tone of `divisor`, band-limited (as the program plays it, without the filters) or
// sampled plainly at each frame's moment.
std::vector<float> steadyTone(std::uint32_t divisor, bool bandLimited) {
    constexpr int kFrames = 1 << 17;
    std::vector<float> out(kFrames);
    if (bandLimited) {
        SpeakerSynth synth(kRate, {false, 1.0f});
        synth.apply({0, EventKind::speakerOn, 0});
        synth.apply({0, EventKind::divisorLoaded, divisor});
        synth.render(out.data(), kFrames);
    } else {
        ToneGenerator tone;
        tone.switchSpeaker(0, true);
        tone.load(0, divisor);
        for (int n = 0; n < kFrames; ++n) {
            const Clocks t = static_cast<Clocks>(n) * kInputClockHz / kRate;
            out[n] = tone.outputAt(t) ? 1.0f : -1.0f;
        }
    }
    // Past the start, where the band-limited wave has settled.
    out.erase(out.begin(), out.begin() + 1024);
    return out;
}

// Alias-to-harmonic ratio of the synthesised square at 48 kHz, against a plain square.
void BM_AliasToHarmonicRatio(benchmark::State& state) {
    const auto divisor = static_cast<std::uint32_t>(state.range(0));
    const double fundamental = static_cast<double>(kInputClockHz) / divisor;
    double blep = 0.0;
    for (auto _ : state) {
        const auto tone = steadyTone(divisor, true);
        blep = testing::aliasToHarmonicDb(tone, kRate, fundamental);
        benchmark::DoNotOptimize(blep);
    }
    state.counters["blep_dB"] = blep;
    state.counters["naive_dB"] =
        testing::aliasToHarmonicDb(steadyTone(divisor, false), kRate, fundamental);
    state.counters["tone_Hz"] = fundamental;
}
BENCHMARK(BM_AliasToHarmonicRatio)
    ->Arg(120)
    ->Arg(150)
    ->Arg(200)
    ->Arg(271)
    ->Arg(400)
    ->Arg(600)
    ->Arg(1000)
    ->Arg(1500)
    ->Arg(2311)
    ->Arg(4000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

// Opens the SDL output on the dummy driver, which asks for buffers at the device's pace
// without a sound card; nullptr when SDL has no such driver.
std::unique_ptr<AudioOutput> dummyDevice() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto output = openSdlOutput();
    unsetenv("SDL_AUDIODRIVER");
    return output;
}

// The time from a rest beginning to the next word's tone being loaded, on the wall clock while
// the real-time renderer runs on the dummy device: the silence the program adds to each word.
void BM_RestToToneGapRealTime(benchmark::State& state) {
    const soundbank::Bytes sound = benchSound(static_cast<int>(state.range(0)));
    std::vector<double> gapsUs;
    for (auto _ : state) {
        auto output = dummyDevice();
        WallClock clock;
        EventTimeline timeline;
        std::unique_ptr<RealTimeRenderer> renderer;
        std::unique_ptr<TeeSink> tee;
        EventSink* sink = &timeline;
        if (output) {
            renderer = std::make_unique<RealTimeRenderer>(output->format());
            tee = std::make_unique<TeeSink>(timeline, *renderer);
            sink = tee.get();
            output->start(*renderer, clock);
        }
        Speaker speaker(clock, sink);
        playWholeSound(speaker, sound);
        if (output) output->stop();

        const auto& events = timeline.events();
        for (std::size_t i = 0; i + 1 < events.size(); ++i) {
            if (events[i].kind == EventKind::restBegins &&
                events[i + 1].kind == EventKind::divisorLoaded) {
                gapsUs.push_back(static_cast<double>(events[i + 1].time - events[i].time) * 1e6 /
                                 kInputClockHz);
            }
        }
    }
    state.counters["p50_us"] = percentile(gapsUs, 0.5);
    state.counters["p99_us"] = percentile(gapsUs, 0.99);
    state.counters["max_us"] = percentile(gapsUs, 1.0);
    state.counters["words"] = static_cast<double>(gapsUs.size());
}
BENCHMARK(BM_RestToToneGapRealTime)->Arg(728)->Iterations(1)->Unit(benchmark::kMillisecond);

// Live playback against the offline rendering: a sound of 300 words played by the real-time
// speaker into SDL's disk driver at its default pace (it takes frames some 6 % faster than they
// play), on a quiet machine (0) or with every core kept busy (1). The largest distance of a
// word's edges from the offline rendering's, after one shift and rate fit, in samples; holes of
// exact silence inside the sound; and the shifts the renderer made for a program that woke later
// than the latency.
void BM_LiveAgainstOfflineWordEdges(benchmark::State& state) {
    const soundbank::Bytes sound = benchSound(300);
    const auto expected = renderOffline(sound, kRate);
    const auto file = std::filesystem::temp_directory_path() /
                      ("tonebank-bench-capture-" + std::to_string(getpid()) + ".raw");
    double largest = 0.0;
    int holes = 0;
    double shifts = 0;
    bool captured = false;
    for (auto _ : state) {
        std::atomic<bool> busy{state.range(0) != 0};
        std::vector<std::thread> load;
        if (busy) {
            for (unsigned k = 0; k < std::thread::hardware_concurrency(); ++k) {
                load.emplace_back([&busy] {
                    volatile double x = 1.0;
                    while (busy.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
                });
            }
        }
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        auto output = openSdlOutput();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        if (output) {
            RealTimeSpeaker speaker(std::move(output));
            playWholeSound(speaker.speaker(), sound);
            speaker.letOut();
            shifts = static_cast<double>(speaker.renderer()->shifts());
            captured = true;
        }
        busy = false;
        for (auto& thread : load) thread.join();
    }
    if (captured) {
        std::ifstream in(file, std::ios::binary);
        std::vector<float> capture(std::filesystem::file_size(file) / sizeof(float));
        in.read(reinterpret_cast<char*>(capture.data()),
                static_cast<std::streamsize>(capture.size() * sizeof(float)));
        const double wordFrames = 8192.0 * kRate / static_cast<double>(kInputClockHz);
        largest = testing::largestDistanceFromFit(
            testing::wordOffsets(capture, expected, kLeadInFrames, wordFrames, 300));
        holes = testing::silentHoles(capture);
    }
    std::filesystem::remove(file);
    state.counters["max_edge_distance_samples"] = largest;
    state.counters["holes"] = holes;
    state.counters["shifts"] = shifts;
    state.counters["captured"] = captured ? 1 : 0;
}
BENCHMARK(BM_LiveAgainstOfflineWordEdges)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's CPU time over `work`, as a share of the wall-clock time it took.
template <typename Work>
double cpuShareOf(Work&& work) {
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    work();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    return (cpuSeconds() - cpuBefore) / wall;
}

// The real-time speaker on SDL's dummy device, or silent when it does not open.
std::unique_ptr<RealTimeSpeaker> benchSpeaker(bool& audible) {
    auto output = dummyDevice();
    audible = output != nullptr;
    if (!output) output = std::make_unique<SilentOutput>();
    return std::make_unique<RealTimeSpeaker>(std::move(output));
}

// CPU used by the whole process (program thread and audio thread) while a 10 s sound plays in
// real time on the dummy device, as a share of one core.
void BM_CpuWhilePlayingTenSeconds(benchmark::State& state) {
    const soundbank::Bytes sound = benchSound(kTenSeconds);
    double share = 0.0;
    bool audible = false;
    for (auto _ : state) {
        auto speaker = benchSpeaker(audible);
        share = cpuShareOf([&] { playWholeSound(speaker->speaker(), sound); });
    }
    state.counters["cpu_percent"] = 100.0 * share;
    state.counters["audible"] = audible ? 1 : 0;
}
BENCHMARK(BM_CpuWhilePlayingTenSeconds)->Iterations(1)->Unit(benchmark::kMillisecond);

// CPU used by the whole process over the 10 s after a short sound, as the editor spends them
// waiting for a key: the device is paused once the sound has rung out and closed a second later.
void BM_CpuWhileIdleAfterASound(benchmark::State& state) {
    const soundbank::Bytes sound = benchSound(20);
    double share = 0.0;
    bool audible = false;
    for (auto _ : state) {
        auto speaker = benchSpeaker(audible);
        playWholeSound(speaker->speaker(), sound);
        share = cpuShareOf([] { std::this_thread::sleep_for(std::chrono::seconds(10)); });
    }
    state.counters["cpu_percent"] = 100.0 * share;
    state.counters["audible"] = audible ? 1 : 0;
}
BENCHMARK(BM_CpuWhileIdleAfterASound)->Iterations(1)->Unit(benchmark::kMillisecond);

// Offline rendering of a 10 s sound, with the speaker's filters.
void BM_RenderOfflineTenSeconds(benchmark::State& state) {
    const soundbank::Bytes sound = benchSound(kTenSeconds);
    std::size_t frames = 0;
    for (auto _ : state) {
        const auto out = renderOffline(sound, kRate);
        frames = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(frames) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderOfflineTenSeconds)->Unit(benchmark::kMillisecond);

// One device buffer of 512 frames from the real-time renderer while a tone plays.
void BM_RealTimeRenderBuffer(benchmark::State& state) {
    const AudioFormat format{kRate, 512};
    RealTimeRenderer renderer(format);
    const SpeakerEvent start[] = {{0, EventKind::speakerOn, 0}, {0, EventKind::divisorLoaded, 300}};
    renderer.publish(0, start);
    std::vector<float> buffer(512);
    Clocks now = 0;
    for (auto _ : state) {
        renderer.render(buffer.data(), 512, now);
        now += 512 * kInputClockHz / kRate;
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_RealTimeRenderBuffer);

}  // namespace
