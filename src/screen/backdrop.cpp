// The main screen's backdrop: the shaded pattern, the title and date boxes, and the shadows
// of the boxes and the windows.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "screen/box_drawing.h"
#include "screen/screens.h"

namespace tonebank::screen {
namespace {

constexpr char kShade = '\xB0';

constexpr int kPatternFg = 15, kPatternBg = 10;
constexpr int kBoxFg = 15, kBoxBg = 12;
constexpr int kShadowFg = 7, kShadowBg = 10;

constexpr std::string_view kTitleText = " Wamblo:Vorticons";
constexpr int kBoxInnerWidth = 50;  // the title text padded with spaces fills it exactly
constexpr int kDateInnerWidth = 19;

// A box on rows 2 to 4; its middle row is the left edge, the pieces, then the right edge.
void drawBox(TextScreen& screen, int column, int innerWidth,
             std::initializer_list<std::string_view> middle) {
    screen.setColors(kBoxFg, kBoxBg);
    screen.moveTo(2, column);
    screen.write(std::string(1, kTopLeft));
    screen.write(repeated(kHorizontal, innerWidth));
    screen.writeLine(std::string(1, kTopRight));
    screen.moveTo(3, column);
    screen.write(std::string(1, kVertical));
    for (std::string_view piece : middle) screen.write(piece);
    screen.writeLine(std::string(1, kVertical));
    screen.moveTo(4, column);
    screen.write(std::string(1, kBottomLeft));
    screen.write(repeated(kHorizontal, innerWidth));
    screen.writeLine(std::string(1, kBottomRight));
}

// The shadow of a box on rows 2 to 4: two cells left of it, then the row below it.
void drawBoxShadow(TextScreen& screen, int column, int width) {
    screen.setColors(kShadowFg, kShadowBg);
    const std::string shade(1, kShade);
    screen.moveTo(3, column - 1);
    screen.write(shade);
    screen.moveTo(4, column - 1);
    screen.write(shade);
    screen.moveTo(5, column - 1);
    screen.write(repeated(kShade, width));
}

// A window's shadow: the column left of its frame from its second row down, then the row below
// it. The window table keeps these on rows 8 to 23; for any other table the parts that would
// fall off rows 1 to 23 or columns 1 to 80 are left out, so the screen never scrolls.
void drawWindowShadow(TextScreen& screen, const Window& window) {
    screen.setColors(kShadowFg, kShadowBg);
    const int column = window.x - 1;
    const int bottom = window.y + window.height + 1;
    const std::string shade(1, kShade);
    if (column >= 1 && column <= console::kColumns) {
        for (int r = std::max(window.y + 1, 1); r < bottom && r < console::kScrollRows; ++r) {
            screen.moveTo(r, column);
            screen.writeLine(shade);
        }
    }
    if (bottom >= 1 && bottom < console::kScrollRows) {
        const int first = std::max(column, 1);
        const int last = std::min(window.x + window.width - 2, console::kColumns);
        if (first <= last) {
            screen.moveTo(bottom, first);
            screen.writeLine(repeated(kShade, last - first + 1));
        }
    }
}

}  // namespace

void drawBackdrop(TextScreen& screen, const WindowTable& windows, std::string_view dateLabel) {
    // Each row of the pattern starts where the previous one wrapped; the last one ends on
    // (24, 80) with the wrap pending, so nothing scrolls.
    screen.setColors(kPatternFg, kPatternBg);
    screen.moveTo(1, 1);
    for (int r = 1; r <= console::kScrollRows; ++r)
        screen.write(repeated(kShade, console::kColumns));

    std::string title(kTitleText);
    title.resize(kBoxInnerWidth, ' ');
    drawBox(screen, 3, kBoxInnerWidth, {title});
    drawBoxShadow(screen, 3, kBoxInnerWidth + 2);

    // The middle row follows the label's length; the top and bottom rows keep their width.
    drawBox(screen, 58, kDateInnerWidth, {"    ", dateLabel, "    "});
    drawBoxShadow(screen, 58, kDateInnerWidth + 2);

    drawWindowShadow(screen, windows[kSoundList]);
    drawWindowShadow(screen, windows[kVisualisation]);
}

}  // namespace tonebank::screen
