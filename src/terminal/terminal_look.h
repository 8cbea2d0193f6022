// How the text screen's colours and cursor look on a terminal: the pure mappings behind the
// terminal binding.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"

namespace tonebank::terminal {

using console::CursorShape;
using console::TextScreen;

// What the terminal offers for colour.
enum class ColourDepth { none, eight, sixteen };

ColourDepth colourDepthOf(bool hasColours, int colourCount);

// The ANSI colour number (0 to 15) that shows a text colour (0 black, 1 blue, 2 green, ...).
int ansiColour(int textColour);

// How one cell's colours are drawn: ANSI colours and the attributes that stand in for what
// the terminal lacks (bold for the bright colours on an 8-colour terminal; bold and reverse
// video when it has no colour at all, chosen so that a highlight still stands out from its
// surroundings).
struct CellColours {
    int foreground = 7;
    int background = 0;
    bool bold = false;
    bool reverse = false;

    friend bool operator==(const CellColours&, const CellColours&) = default;
};

CellColours cellColours(int foreground, int background, ColourDepth depth);

// Colour pairs handed out on first use: the program shows few combinations, and some terminals
// offer as few as 64 pairs, pair 0 being the terminal's own default colours.
class PairTable {
  public:
    explicit PairTable(int pairCount) : pairCount_(pairCount) {}

    struct Lookup {
        int pair = 0;        // 0 once every pair is taken: the terminal's default colours
        bool isNew = false;  // the caller must define the pair before using it
    };

    // The pair for ANSI foreground 0..15 and background 0..7.
    Lookup pairFor(int foreground, int background);

  private:
    int pairCount_;
    int nextPair_ = 1;
    std::array<std::int16_t, 16 * 8> pairs_{};
};

enum class CursorStyle { hidden, underline, block };

// A cursor whose scan lines lie in the lower half of the cell is a line under the character;
// one reaching higher is a block.
CursorStyle cursorStyleOf(const CursorShape& shape);

// The parameter of the terminal's "set cursor style" control for a shown cursor (blinking, as
// the PC's cursor does).
int cursorStyleParameter(CursorStyle style);

// `text` broken into lines of at most `width` characters at its spaces (a longer word is cut).
std::vector<std::string> wrapWords(std::string_view text, int width);

// A terminfo string without its "$<...>" padding delays, for writing to the terminal directly.
std::string withoutPadding(std::string_view capability);

}  // namespace tonebank::terminal
