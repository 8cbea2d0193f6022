// One pass of the main loop: Right in the visualisation of a 200-sample sound, with the refresh
// that redraws the graph. Presenting the screen on a terminal is not included.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "console/console.h"
#include "console/key.h"
#include "editor/editor.h"
#include "playback/model/speaker.h"
#include "screen/window.h"
#include "support/sound_bytes.h"
#include "terminal/screen_changes.h"

namespace {

using namespace tonebank;

constexpr int kSamples = 200;

soundbank::Bytes rampSound() {
    std::vector<int> values;
    for (int k = 0; k < kSamples; ++k) values.push_back(2000 + 37 * k);
    return testing::soundBytes(values);
}

// An editor on a headless console with the ramp as sound 1, the visualisation focused and
// drawn once.
struct RampEditor {
    console::ScriptedHost host;
    console::Console console{host};
    playback::Speaker speaker;
    editor::Editor editor{console, speaker, std::filesystem::path{}};

    RampEditor() {
        editor.state() = editor::EditorState{};
        editor.windows() = screen::initialWindows();
        soundbank::Sound& sound = editor.bank().sound(1);
        sound.sampleData = rampSound();
        sound.soundLength = static_cast<std::int16_t>(sound.sampleData.size());
        editor.state().focus = editor::kVisualisationFocus;
        editor.refreshWindows();
    }
};

void BM_RightArrowPass(benchmark::State& bench) {
    RampEditor ramp;
    auto& editor = ramp.editor;

    const console::KeyText right = console::extendedKey(console::scan::kRight);
    for (auto _ : bench) {
        // Back to the start before the last sample, so every pass moves the cursor and redraws.
        if (editor.state().cursorSample == kSamples) {
            editor.state().cursorSample = 1;
            editor.windows()[screen::kVisualisation].scrollTop = 0;
        }
        benchmark::DoNotOptimize(editor.runPass(right));
    }
    benchmark::DoNotOptimize(ramp.console.screen().cell(14, 40));
}
BENCHMARK(BM_RightArrowPass);

// What the terminal binding works out before it hands a screen on: the cells that a Right in
// the visualisation changed.
void BM_RightArrowChangedSpans(benchmark::State& bench) {
    RampEditor ramp;
    const console::TextScreen before = ramp.console.screen();
    ramp.editor.runPass(console::extendedKey(console::scan::kRight));
    const console::TextScreen after = ramp.console.screen();

    std::size_t spans = 0;
    for (auto _ : bench) {
        auto changed = terminal::changedSpans(before, after);
        spans = changed.size();
        benchmark::DoNotOptimize(changed);
    }
    bench.counters["rows"] = static_cast<double>(spans);
}
BENCHMARK(BM_RightArrowChangedSpans);

}  // namespace
