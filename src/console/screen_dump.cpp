#include "console/screen_dump.h"

#include <array>
#include <vector>

#include "console/cp437.h"
#include "console/utf8.h"

namespace tonebank::console {
namespace {

// ANSI numbers its colours red, green, yellow, blue...; the PC's order is blue, green, cyan, red.
constexpr std::array<int, 8> kCgaToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

bool isBlank(const Cell& cell) {
    return cell.ch == 0 || cell.ch == ' ';
}

void appendGlyph(std::string& out, const Cell& cell) {
    appendUtf8(out, cell.ch == 0 ? U' ' : kCp437ToUnicode[cell.ch]);
}

// Number of cells of `row` up to its last one that `keep` does not let go.
template <typename Keep>
int keptWidth(const TextScreen& screen, int row, Keep keep) {
    int width = kColumns;
    while (width > 0 && !keep(screen.cell(row, width))) --width;
    return width;
}

int foregroundCode(int colour) {
    return (colour >= 8 ? 90 : 30) + kCgaToAnsi[colour & 7];
}

int backgroundCode(int colour) {
    return 40 + kCgaToAnsi[colour & 7];
}

std::string sgr(const std::vector<int>& codes) {
    std::string out = "\x1b[";
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) out += ';';
        out += std::to_string(codes[i]);
    }
    return out + 'm';
}

}  // namespace

std::string dumpText(const TextScreen& screen) {
    std::string out;
    for (int row = 1; row <= kRows; ++row) {
        if (row > 1) out += '\n';
        int width = keptWidth(screen, row, [](const Cell& c) { return !isBlank(c); });
        for (int column = 1; column <= width; ++column) appendGlyph(out, screen.cell(row, column));
    }
    return out;
}

std::string dumpAnsi(const TextScreen& screen) {
    std::string out;
    for (int row = 1; row <= kRows; ++row) {
        if (row > 1) out += '\n';
        int width = keptWidth(screen, row, [](const Cell& c) { return !isBlank(c) || c.bg != 0; });
        int fg = -1;  // unknown at the start of a row, so the first cell sets both colours
        int bg = -1;
        bool blink = false;  // a reset ends blinking
        for (int column = 1; column <= width; ++column) {
            const Cell& cell = screen.cell(row, column);
            std::vector<int> codes;
            if (cell.fg != fg) codes.push_back(foregroundCode(cell.fg));
            if (cell.bg != bg) codes.push_back(backgroundCode(cell.bg));
            if (cell.blink != blink) codes.push_back(cell.blink ? 5 : 25);
            if (!codes.empty()) out += sgr(codes);
            fg = cell.fg;
            bg = cell.bg;
            blink = cell.blink;
            appendGlyph(out, cell);
        }
        if (width > 0) out += "\x1b[0m";
    }
    return out;
}

}  // namespace tonebank::console
