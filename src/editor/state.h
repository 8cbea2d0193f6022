// EditorState: the editing variables that live for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tonebank::editor {

inline constexpr int kSoundListFocus = 1;
inline constexpr int kVisualisationFocus = 2;

struct EditorState {
    std::int16_t focus = kSoundListFocus;  // 1 = sound list, 2 = visualisation
    std::int16_t selectedSound = 1;        // 1..63
    std::int16_t cursorSample = 1;         // 1-based sample of the selected sound
    std::int32_t scale = 1200;             // value range the graph's height covers
    std::array<std::uint8_t, 2> currentWord{0, 0};
    std::int32_t currentValue = 0;
    std::array<std::uint8_t, 2> clipboard{0, 0};
    std::string dateLabel = "*Sep12 2005";
};

}  // namespace tonebank::editor
