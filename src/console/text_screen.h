// TextScreen: the 80x25 colour text screen in memory, with the cursor, the colours and the
// write, wrap and scroll rules that every drawing in the program relies on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tonebank::console {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kScrollRows = 24;  // rows 1 to 24 scroll; row 25 never does

// One screen cell: a CP437 code and the colours it shows in.
struct Cell {
    std::uint8_t ch = 32;
    std::uint8_t fg = 7;  // 0..15
    std::uint8_t bg = 0;  // 0..7
    bool blink = false;

    friend bool operator==(const Cell&, const Cell&) = default;
};

struct CursorShape {
    bool visible = false;
    int startLine = 6;
    int stopLine = 7;

    friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// How `write` treats the control codes 7, 9 to 13 and 28 to 31.
enum class Controls { act, show };

class TextScreen {
  public:
    TextScreen();

    // Cursor moves and colour changes; an omitted argument keeps the current value. Values out of
    // range raise FatalError("Illegal function call").
    void moveTo(std::optional<int> row, std::optional<int> column);
    void setColors(std::optional<int> foreground, std::optional<int> background);
    void setCursorShape(int visible, std::optional<int> startLine = std::nullopt,
                        std::optional<int> stopLine = std::nullopt);

    // Writes one character per byte from the cursor on. With Controls::show every byte is drawn
    // as its glyph, which is how stored names are shown.
    void write(std::string_view text, Controls controls = Controls::act);
    void writeLine(std::string_view text, Controls controls = Controls::act);
    void newLine();
    void clearScreen();

    const Cell& cell(int row, int column) const { return cells_.at(row - 1).at(column - 1); }
    // The cells of one row, left to right.
    const std::array<Cell, kColumns>& rowCells(int row) const { return cells_.at(row - 1); }
    int row() const { return row_; }
    int column() const { return column_; }  // 81 while a wrap is pending
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    const CursorShape& cursor() const { return cursor_; }

    // The characters of one row as CP437 bytes, for tests and diagnostics.
    std::string rowText(int row) const;

    // Counts every change to cells or cursor, so a presenter can skip a screen that is unchanged.
    std::uint64_t generation() const { return generation_; }

  private:
    void put(std::uint8_t ch);
    void control(std::uint8_t ch);
    void scrollUp();
    void blankRow(int row);
    Cell blankCell() const;

    std::array<std::array<Cell, kColumns>, kRows> cells_{};
    int row_ = 1;
    int column_ = 1;
    int foreground_ = 7;
    int background_ = 0;
    CursorShape cursor_{};
    std::uint64_t generation_ = 0;
};

// A number written without a template: a sign position (space or "-"), the digits, one space.
std::string numberText(long value);

}  // namespace tonebank::console
