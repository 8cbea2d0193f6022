// PanelView: what the two panels show of the editor's state, handed to the drawing functions.
#pragma once

#include <cstdint>

#include "screen/window.h"

namespace tonebank::screen {

struct PanelView {
    std::int16_t focus = kSoundList;  // the number of the window that has the focus
    std::int16_t selectedSound = 1;   // 1..63
    std::int16_t cursorSample = 1;    // 1-based sample of the selected sound
    std::int32_t scale = 1200;        // value range the graph's height covers
};

}  // namespace tonebank::screen
