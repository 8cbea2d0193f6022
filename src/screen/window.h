// The two panels of the main screen and their constant table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tonebank::screen {

struct Window {
    std::int16_t x = 0;          // column of the frame's left edge
    std::int16_t y = 0;          // row of the frame's top edge
    std::int16_t width = 0;      // columns, both edges included
    std::int16_t height = 0;     // the frame covers rows y to y + height
    std::int16_t fillColor = 0;  // background of the panel
    std::int16_t redraw = 0;     // 1 = draw at the next refresh
    std::int16_t scrollTop = 0;  // list: first sound shown; visualisation: samples scrolled off
    std::string title;
};

inline constexpr int kSoundList = 1;
inline constexpr int kVisualisation = 2;

// Windows are numbered 1 (the sound list) and 2 (the visualisation).
struct WindowTable {
    std::array<Window, 2> windows;

    Window& operator[](int number) { return windows.at(number - 1); }
    const Window& operator[](int number) const { return windows.at(number - 1); }
};

struct WindowTemplate {
    std::int16_t x, y, width, height, fillColor;
    const char* title;
};

inline constexpr std::array<WindowTemplate, 2> kWindowTable{{
    {3, 7, 17, 15, 9, "Sound Box"},
    {23, 7, 52, 15, 13, "Visualisation"},
}};

// The window table at start-up: both windows flagged for drawing, the list at sound 1, the
// visualisation unscrolled.
inline WindowTable initialWindows() {
    WindowTable table;
    for (int n = 1; n <= 2; ++n) {
        const WindowTemplate& t = kWindowTable[n - 1];
        table[n] = Window{t.x, t.y, t.width, t.height, t.fillColor, 1, 0, t.title};
    }
    table[kSoundList].scrollTop = 1;
    table[kVisualisation].scrollTop = 0;
    return table;
}

}  // namespace tonebank::screen
