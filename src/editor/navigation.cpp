// The Editor's navigation steps: choosing the sound, moving the cursor and switching the focus.
#include <cstdint>

#include "editor/editor.h"

namespace tonebank::editor {
namespace {

constexpr std::int16_t kFirstSound = 1;
constexpr std::int16_t kLastSound = soundbank::kSoundCount;
constexpr std::int32_t kScaleStep = 1200;
constexpr std::int32_t kSmallestScale = 1200;
// Steps are taken while the scale is below this, so the largest scale is 55 x 1200.
constexpr std::int32_t kScaleCeiling = 65536;

std::int16_t plusOne(std::int16_t value) {
    return static_cast<std::int16_t>(value + 1);
}
std::int16_t minusOne(std::int16_t value) {
    return static_cast<std::int16_t>(value - 1);
}

}  // namespace

// Choosing another sound puts the cursor on its first sample and redraws both panels; the list
// scrolls by one row when the selection would leave it.
void Editor::selectSound(std::int16_t number) {
    state_.selectedSound = number;
    state_.cursorSample = 1;
    windows_[screen::kVisualisation].scrollTop = 0;
    windows_[screen::kSoundList].redraw = 1;
    windows_[screen::kVisualisation].redraw = 1;
}

void Editor::selectPreviousSound() {
    if (state_.selectedSound == kFirstSound) return;
    selectSound(minusOne(state_.selectedSound));
    screen::Window& list = windows_[screen::kSoundList];
    if (list.scrollTop > state_.selectedSound) list.scrollTop = minusOne(list.scrollTop);
}

void Editor::selectNextSound() {
    if (state_.selectedSound == kLastSound) return;
    selectSound(plusOne(state_.selectedSound));
    screen::Window& list = windows_[screen::kSoundList];
    if (list.height + list.scrollTop - 2 < state_.selectedSound) {
        list.scrollTop = plusOne(list.scrollTop);
    }
}

void Editor::cursorLeft() {
    if (state_.cursorSample == 1) return;
    state_.cursorSample = minusOne(state_.cursorSample);
    screen::Window& graph = windows_[screen::kVisualisation];
    graph.redraw = 1;
    if (graph.scrollTop + 1 > state_.cursorSample) graph.scrollTop = minusOne(graph.scrollTop);
}

// The cursor stops on the last sample before the terminator, judged by the data as it stands
// (an edit may have changed it since the recorded length was read).
void Editor::cursorRight() {
    const long length = static_cast<long>(selected().sampleData.size());
    // cursorSample < length / 2 - 1, with the half taken exactly.
    if (!(2L * state_.cursorSample < length - 2)) return;
    state_.cursorSample = plusOne(state_.cursorSample);
    screen::Window& graph = windows_[screen::kVisualisation];
    graph.redraw = 1;
    if (graph.width + graph.scrollTop - 2 < state_.cursorSample) {
        graph.scrollTop = plusOne(graph.scrollTop);
    }
}

// Both frames change colour, so both windows are redrawn.
void Editor::switchFocus() {
    windows_[state_.focus].redraw = 1;
    state_.focus = plusOne(state_.focus);
    if (state_.focus > kVisualisationFocus) state_.focus = kSoundListFocus;
    windows_[state_.focus].redraw = 1;
}

// The scale keys redraw the graph even at their limits.
void Editor::scaleUp() {
    if (state_.scale < kScaleCeiling) state_.scale += kScaleStep;
    windows_[screen::kVisualisation].redraw = 1;
}

void Editor::scaleDown() {
    if (state_.scale > kSmallestScale) state_.scale -= kScaleStep;
    windows_[screen::kVisualisation].redraw = 1;
}

}  // namespace tonebank::editor
