#include "console/text_screen.h"

#include <cstdlib>

#include "base/fatal_error.h"

namespace tonebank::console {
namespace {

void requireRange(int value, int low, int high, const char* where) {
    if (value < low || value > high) throw FatalError(kIllegalFunctionCall, where);
}

bool isControl(std::uint8_t ch) {
    return ch == 7 || (ch >= 9 && ch <= 13) || (ch >= 28 && ch <= 31);
}

}  // namespace

TextScreen::TextScreen() {
    for (int r = 1; r <= kRows; ++r) blankRow(r);
}

void TextScreen::moveTo(std::optional<int> row, std::optional<int> column) {
    if (row) requireRange(*row, 1, kRows, "moveTo");
    if (column) requireRange(*column, 1, kColumns, "moveTo");
    if (row) row_ = *row;
    if (column) column_ = *column;
    // A move always ends a pending wrap, even one that keeps the column.
    if (column_ > kColumns) column_ = kColumns;
    ++generation_;
}

void TextScreen::setColors(std::optional<int> foreground, std::optional<int> background) {
    if (foreground) requireRange(*foreground, 0, 31, "setColors");
    if (background) requireRange(*background, 0, 15, "setColors");
    if (foreground) foreground_ = *foreground;
    if (background) background_ = *background;
}

void TextScreen::setCursorShape(int visible, std::optional<int> startLine,
                                std::optional<int> stopLine) {
    requireRange(visible, 0, 1, "setCursorShape");
    if (startLine) requireRange(*startLine, 0, 31, "setCursorShape");
    if (stopLine) requireRange(*stopLine, 0, 31, "setCursorShape");
    cursor_.visible = visible == 1;
    if (startLine) {
        cursor_.startLine = *startLine;
        cursor_.stopLine = stopLine ? *stopLine : *startLine;
    } else if (stopLine) {
        cursor_.stopLine = *stopLine;
    }
    ++generation_;
}

void TextScreen::write(std::string_view text, Controls controls) {
    if (text.empty()) return;
    // The fit rule: a text that does not fit in the rest of the row starts on the next one.
    if (static_cast<int>(text.size()) > kColumns + 1 - column_ && column_ != 1) newLine();
    for (char c : text) {
        auto ch = static_cast<std::uint8_t>(c);
        if (controls == Controls::act && isControl(ch)) {
            control(ch);
        } else {
            put(ch);
        }
    }
    ++generation_;
}

void TextScreen::writeLine(std::string_view text, Controls controls) {
    write(text, controls);
    newLine();
}

void TextScreen::newLine() {
    if (row_ >= kScrollRows) {
        scrollUp();
        row_ = kScrollRows;
    } else {
        ++row_;
    }
    column_ = 1;
    ++generation_;
}

void TextScreen::clearScreen() {
    for (int r = 1; r <= kRows; ++r) blankRow(r);
    row_ = 1;
    column_ = 1;
    ++generation_;
}

std::string TextScreen::rowText(int row) const {
    std::string text;
    for (const Cell& c : cells_.at(row - 1)) text.push_back(static_cast<char>(c.ch));
    return text;
}

void TextScreen::put(std::uint8_t ch) {
    if (column_ > kColumns) newLine();  // the pending wrap from column 81
    Cell& c = cells_[row_ - 1][column_ - 1];
    c.ch = ch;
    c.fg = static_cast<std::uint8_t>(foreground_ & 15);
    c.bg = static_cast<std::uint8_t>(background_ & 7);
    c.blink = foreground_ >= 16;
    ++column_;
}

// The control codes move the cursor the way the PC's text output does; nothing in the program
// writes them on purpose, so only their effect on the cursor and cells matters.
void TextScreen::control(std::uint8_t ch) {
    switch (ch) {
        case 7:  // bell: no visible effect
            break;
        case 9:  // tab: spaces up to the next multiple of 8 columns
            do put(' ');
            while ((column_ - 1) % 8 != 0 && column_ <= kColumns);
            break;
        case 10:
        case 13:
            newLine();
            break;
        case 11:  // home
            row_ = 1;
            column_ = 1;
            break;
        case 12:  // form feed clears rows 1 to 24
            for (int r = 1; r <= kScrollRows; ++r) blankRow(r);
            row_ = 1;
            column_ = 1;
            break;
        case 28:
            if (column_ < kColumns) ++column_;
            break;
        case 29:
            if (column_ > 1) --column_;
            break;
        case 30:
            if (row_ > 1) --row_;
            break;
        case 31:
            if (row_ < kScrollRows) ++row_;
            break;
        default:
            break;
    }
}

void TextScreen::scrollUp() {
    for (int r = 1; r < kScrollRows; ++r) cells_[r - 1] = cells_[r];
    blankRow(kScrollRows);
}

void TextScreen::blankRow(int row) {
    cells_[row - 1].fill(blankCell());
}

Cell TextScreen::blankCell() const {
    return Cell{32, static_cast<std::uint8_t>(foreground_ & 15),
                static_cast<std::uint8_t>(background_ & 7), foreground_ >= 16};
}

std::string numberText(long value) {
    std::string text = value < 0 ? "-" : " ";
    text += std::to_string(std::labs(value));
    text += ' ';
    return text;
}

}  // namespace tonebank::console
