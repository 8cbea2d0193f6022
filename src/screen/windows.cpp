#include "screen/screens.h"

namespace tonebank::screen {

void refreshWindows(TextScreen& screen, WindowTable& windows, const EditorState& state,
                    const SoundBank& bank) {
    for (int n = 1; n <= 2; ++n) {
        if (windows[n].redraw) drawFrame(screen, windows[n], state.focus == n);
    }
    if (windows[kSoundList].redraw) drawSoundList(screen, windows[kSoundList], state, bank);
    if (windows[kVisualisation].redraw) {
        drawVisualisation(screen, windows[kVisualisation], state, bank);
    }
    windows[kSoundList].redraw = 0;
    windows[kVisualisation].redraw = 0;
}

void drawFrame(TextScreen&, const Window&, bool) {}
void drawSoundList(TextScreen&, const Window&, const EditorState&, const SoundBank&) {}

}  // namespace tonebank::screen
