// Everything drawn on the screen: the title screen, the main-screen backdrop and the two panels.
#pragma once

#include <string_view>

#include "console/console.h"
#include "console/text_screen.h"
#include "screen/panel_view.h"
#include "screen/window.h"
#include "soundbank/sound_bank.h"

namespace tonebank::screen {

using console::TextScreen;
using soundbank::SoundBank;

// The opening screen with its pictures; waits for one key, which is consumed.
void showTitleScreen(console::Console& console);

// The static background of the main screen: the pattern, the two boxes and the drop shadows.
void drawBackdrop(TextScreen& screen, const WindowTable& windows, std::string_view dateLabel);

// Draws the flagged windows (frames first, then contents) and clears both flags.
void refreshWindows(TextScreen& screen, WindowTable& windows, const PanelView& view,
                    const SoundBank& bank);

void drawFrame(TextScreen& screen, const Window& window, bool focused);
void drawSoundList(TextScreen& screen, const Window& window, const PanelView& view,
                   const SoundBank& bank);
void drawVisualisation(TextScreen& screen, const Window& window, const PanelView& view,
                       const SoundBank& bank);

}  // namespace tonebank::screen
