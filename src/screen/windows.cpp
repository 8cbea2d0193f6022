// The two panels: refreshWindows, the window frames and the sound list.
#include <optional>
#include <string>
#include <string_view>

#include "console/format_using.h"
#include "screen/box_drawing.h"
#include "screen/formatted_write.h"
#include "screen/screens.h"

namespace tonebank::screen {
namespace {

constexpr int kFrameColour = 7;
constexpr int kFocusedFrameColour = 15;
constexpr int kNumberForeground = 0;
constexpr int kNumberBackground = 7;
constexpr int kNameColour = 7;

}  // namespace

void refreshWindows(TextScreen& screen, WindowTable& windows, const PanelView& view,
                    const SoundBank& bank) {
    // Every frame comes first: the visualisation writes its numbers into its own bottom edge.
    for (int n = 1; n <= 2; ++n) {
        if (windows[n].redraw) drawFrame(screen, windows[n], view.focus == n);
    }
    if (windows[kSoundList].redraw) drawSoundList(screen, windows[kSoundList], view, bank);
    if (windows[kVisualisation].redraw) {
        drawVisualisation(screen, windows[kVisualisation], view, bank);
    }
    windows[kSoundList].redraw = 0;
    windows[kVisualisation].redraw = 0;
}

void drawFrame(TextScreen& screen, const Window& window, bool focused) {
    screen.setColors(kFrameColour, window.fillColor);
    if (focused) screen.setColors(kFocusedFrameColour, std::nullopt);

    const int titleLength = static_cast<int>(window.title.size());
    screen.moveTo(window.y, window.x);
    screen.write(std::string(1, kTopLeft));
    screen.write(" ");
    screen.write(window.title);
    screen.write(" ");
    screen.write(repeated(kHorizontal, window.width - titleLength - 4));
    screen.writeLine(std::string(1, kTopRight));

    const std::string side(1, kVertical);
    for (int j = 0; j <= window.height - 2; ++j) {
        screen.moveTo(window.y + 1 + j, window.x);
        screen.write(side);
        screen.moveTo(std::nullopt, window.x + window.width - 1);
        screen.writeLine(side);
    }

    screen.moveTo(window.y + window.height, window.x);
    screen.write(std::string(1, kBottomLeft));
    screen.write(repeated(kHorizontal, window.width - 2));
    screen.writeLine(std::string(1, kBottomRight));
}

void drawSoundList(TextScreen& screen, const Window& window, const PanelView& view,
                   const SoundBank& bank) {
    for (int i = 1; i <= window.height - 1; ++i) {
        const int n = window.scrollTop - 1 + i;
        screen.moveTo(window.y + i, window.x + 1);
        screen.setColors(kNumberForeground, kNumberBackground);
        writeFormatted(screen, console::formatUsing("##", n));

        // The highlight of the selected sound starts at the space before its name.
        if (n == view.selectedSound) {
            screen.setColors(kNumberForeground, kNumberBackground);
        } else {
            screen.setColors(kNameColour, window.fillColor);
        }
        // A name byte that is a control code shows as its glyph: the row must stay 15 cells.
        writeLineFormatted(screen,
                           console::formatUsing(" &", soundbank::storedName(bank.sound(n).entry)),
                           console::Controls::show);
    }
}

}  // namespace tonebank::screen
