// A terminal emulator in memory (libvterm): fed with what a program writes, it keeps the screen
// cell by cell, and it turns keys into the bytes a terminal would send for them.
#pragma once

#include <vterm.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace tonebank::e2e {

// Colour numbers of cells: the 16 text colours 0..15 (0 black, 1 blue, ... 15 white), or one of
// these when a cell holds no such colour.
inline constexpr int kDefaultColour = -1;  // the terminal's own default: no colour was set
inline constexpr int kOtherColour = -2;    // a colour that is none of the 16

// One screen cell as the user sees it: its character, and its colours after reverse video.
struct Cell {
    char32_t ch = U' ';  // an empty cell reads as a space
    int fg = kDefaultColour;
    int bg = kDefaultColour;

    friend bool operator==(const Cell&, const Cell&) = default;
};
void PrintTo(const Cell& cell, std::ostream* out);

// The attributes a cell is drawn with: what a terminal without colour shows instead.
struct CellLook {
    bool bold = false;
    bool underline = false;
    bool reverse = false;

    friend bool operator==(const CellLook&, const CellLook&) = default;
};
void PrintTo(const CellLook& look, std::ostream* out);

// How the terminal draws its cursor, as the program last asked (DECSCUSR).
enum class CursorShape { block, underline, bar };

// The text colour (0..15) of ANSI colour `index` 0..15: the two orders differ in blue/red and
// cyan/brown.
int textColourOfAnsi(int index);

class VirtualTerminal {
  public:
    // `output` receives the bytes the terminal sends back: keys, and answers to queries.
    VirtualTerminal(int rows, int columns, std::function<void(std::string_view)> output);
    ~VirtualTerminal();
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    // What the program wrote.
    void feed(std::string_view bytes);

    // Keys, encoded as the terminal's modes (cursor keys, keypad) ask.
    void key(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
    void character(char32_t ch, VTermModifier modifiers = VTERM_MOD_NONE);

    // A new size; what stays on the screen is libvterm's business, the program redraws.
    void resize(int rows, int columns);

    int rows() const { return rows_; }
    int columns() const { return columns_; }

    // Row and column count from 1, from the top left.
    Cell cellAt(int row, int column) const;
    CellLook lookAt(int row, int column) const;
    // `length` cells from (row, column) as UTF-8; the whole row when `length` is omitted.
    std::string text(int row, int column = 1, int length = -1) const;
    // The whole screen, one numbered line per row, for failure messages.
    std::string dump() const;

    bool altScreen() const { return altScreen_; }
    // Whether the alternate screen was ever switched on.
    bool usedAltScreen() const { return usedAltScreen_; }
    bool cursorVisible() const { return cursorVisible_; }
    CursorShape cursorShape() const { return cursorShape_; }
    // 1-based (row, column) of the cursor.
    std::pair<int, int> cursor() const;

  private:
    static int onTermProp(VTermProp prop, VTermValue* value, void* self);
    static void onOutput(const char* bytes, std::size_t length, void* self);
    int textColour(VTermColor colour) const;

    int rows_;
    int columns_;
    std::function<void(std::string_view)> output_;
    VTerm* vterm_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
    bool altScreen_ = false;
    bool usedAltScreen_ = false;
    bool cursorVisible_ = true;
    CursorShape cursorShape_ = CursorShape::block;
};

}  // namespace tonebank::e2e
