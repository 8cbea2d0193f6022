#include "editor/status_line.h"

#include <string>

namespace tonebank::editor {
namespace {

using console::Cell;
using console::TextScreen;

// The colour number that makes `write` draw a cell like `cell`: blinking is foreground + 16.
int foregroundOf(const Cell& cell) {
    return cell.fg + (cell.blink ? 16 : 0);
}

// Runs `draw`, then puts the cursor and the colours back. A cursor past column 80 (a pending
// wrap) is restored by writing the cell under column 80 again as it stands.
template <typename Draw>
void keepingCursor(TextScreen& screen, Draw draw) {
    const int row = screen.row();
    const int column = screen.column();
    const int foreground = screen.foreground();
    const int background = screen.background();
    draw();
    if (column > console::kColumns) {
        const Cell last = screen.cell(row, console::kColumns);
        screen.moveTo(row, console::kColumns);
        screen.setColors(foregroundOf(last), last.bg);
        screen.write(std::string(1, static_cast<char>(last.ch)), console::Controls::show);
    } else {
        screen.moveTo(row, column);
    }
    screen.setColors(foreground, background);
}

}  // namespace

void StatusLine::show(TextScreen& screen, std::string_view text) {
    if (!covered_) {
        covered_.emplace();
        for (int c = 1; c <= console::kColumns; ++c)
            (*covered_)[c - 1] = screen.cell(kStatusRow, c);
    }
    std::string line(text.substr(0, console::kColumns));
    line.resize(console::kColumns, ' ');
    keepingCursor(screen, [&] {
        screen.moveTo(kStatusRow, 1);
        screen.setColors(kStatusForeground, kStatusBackground);
        screen.write(line, console::Controls::show);
    });
}

void StatusLine::clear(TextScreen& screen) {
    if (!covered_) return;
    keepingCursor(screen, [&] {
        for (int c = 1; c <= console::kColumns; ++c) {
            const Cell& cell = (*covered_)[c - 1];
            screen.moveTo(kStatusRow, c);
            screen.setColors(foregroundOf(cell), cell.bg);
            screen.write(std::string(1, static_cast<char>(cell.ch)), console::Controls::show);
        }
    });
    covered_.reset();
}

}  // namespace tonebank::editor
