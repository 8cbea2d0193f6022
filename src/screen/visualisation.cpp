// The visualisation panel: the graph of the samples around the cursor, its markers and values.
#include <cstdint>
#include <optional>
#include <string>

#include "base/round_half_even.h"
#include "console/format_using.h"
#include "screen/formatted_write.h"
#include "screen/screens.h"

namespace tonebank::screen {
namespace {

constexpr int kMarkerColour = 7;
constexpr int kHighlightColour = 15;  // the cursor's marker and value, and the focused frame
constexpr int kTopValue = 65536;      // one more than the largest sample value
constexpr double kMarkerRows = 12;    // the graph's height in rows, whatever the window's height

// The lowest value the graph shows: the range is centred on the cursor value where it can be,
// pinned to end at 65535 or to start at 0 near the ends. Below 0 when the scale exceeds 65536.
std::int32_t graphBase(std::int32_t cursorValue, std::int32_t scale) {
    const std::int32_t half = scale / 2;
    if (kTopValue - cursorValue <= half) return kTopValue - scale;
    if (half >= cursorValue) return 0;
    return cursorValue - half;
}

// The row of the "*" for a value `offset` above the graph's base.
int markerRow(const Window& window, std::int32_t offset, std::int32_t scale) {
    const double fromTop = (window.height - 2) -
                           (static_cast<double>(offset) / static_cast<double>(scale)) * kMarkerRows;
    return roundHalfToEven(window.y + fromTop);
}

void clearInterior(TextScreen& screen, const Window& window) {
    screen.setColors(kMarkerColour, window.fillColor);
    const std::string blank(static_cast<std::size_t>(window.width - 2), '\0');
    for (int j = 0; j <= window.height - 2; ++j) {
        screen.moveTo(window.y + 1 + j, window.x + 1);
        screen.write(blank);
    }
}

void drawMarker(TextScreen& screen, const Window& window, int column, std::int32_t value,
                std::int32_t base, std::int32_t scale) {
    if (value < base) {
        screen.moveTo(window.y + window.height - 1, column);
        screen.writeLine("v");
    } else if (value >= base + scale) {
        screen.moveTo(window.y + 1, column);
        screen.writeLine("^");
    } else {
        screen.moveTo(markerRow(window, value - base, scale), column);
        screen.writeLine("*");
    }
}

}  // namespace

void drawVisualisation(TextScreen& screen, const Window& window, const PanelView& view,
                       const SoundBank& bank) {
    clearInterior(screen, window);

    // The scroll offset stands over the bottom edge in the frame's own colours.
    if (view.focus == kVisualisation) screen.setColors(kHighlightColour, std::nullopt);
    screen.moveTo(window.y + window.height, window.x + 2);
    writeLineFormatted(screen, console::formatUsing(" ### ", window.scrollTop));

    const soundbank::Sound& sound = bank.sound(view.selectedSound);
    const std::int32_t cursorValue = soundbank::sampleValue(sound.sampleData, view.cursorSample);
    const std::int32_t base = graphBase(cursorValue, view.scale);

    for (int i = 1; i <= window.width - 2; ++i) {
        const int k = window.scrollTop + i;
        const std::int32_t value = soundbank::sampleValue(sound.sampleData, k);
        if (k == view.cursorSample) {
            screen.setColors(kHighlightColour, std::nullopt);
            screen.moveTo(window.y + window.height, window.x + window.width - 9);
            writeLineFormatted(screen, console::formatUsing(" ##### ", cursorValue));
        } else {
            screen.setColors(kMarkerColour, std::nullopt);
        }
        drawMarker(screen, window, window.x + i, value, base, view.scale);

        // The count follows the recorded length: its n samples and then the terminator word.
        if (2 * i >= sound.soundLength) break;
    }
}

}  // namespace tonebank::screen
