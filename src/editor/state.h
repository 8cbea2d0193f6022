// EditorState: the editing variables that live for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screen/panel_view.h"
#include "screen/window.h"
#include "soundbank/sound_bank.h"

namespace tonebank::editor {

// The focus is the number of the focused window.
inline constexpr int kSoundListFocus = screen::kSoundList;
inline constexpr int kVisualisationFocus = screen::kVisualisation;

struct EditorState {
    std::int16_t focus = kSoundListFocus;  // 1 = sound list, 2 = visualisation
    std::int16_t selectedSound = 1;        // 1..63
    std::int16_t cursorSample = 1;         // 1-based sample of the selected sound
    std::int32_t scale = 1200;             // value range the graph's height covers
    soundbank::Word currentWord{0, 0};
    std::int32_t currentValue = 0;
    soundbank::Word clipboard{0, 0};
    std::string dateLabel = "*Sep12 2005";
};

// What the panels draw of `state`.
inline screen::PanelView panelView(const EditorState& state) {
    return {state.focus, state.selectedSound, state.cursorSample, state.scale};
}

}  // namespace tonebank::editor
