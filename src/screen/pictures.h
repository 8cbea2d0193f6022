// The three pictures of the title screen: constant grids of colour numbers, 11 meaning transparent.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tonebank::screen {

// Light cyan, the colour of the title screen's fill: a cell of this value is not drawn.
inline constexpr std::uint8_t kTransparent = 11;

// How a cell of value v sets the colours before its character is written.
enum class PictureColours {
    foreground,               // foreground v, background as it stands
    foregroundAndBackground,  // v on v
    foregroundOnBlack,        // v on 0
};

struct Picture {
    int rows;
    int columns;
    int top;   // screen row of picture row 0
    int left;  // screen column of picture column 0
    std::uint8_t character;
    PictureColours colours;
    std::span<const std::uint8_t> cells;  // row by row, rows * columns values

    std::uint8_t at(int row, int column) const { return cells[row * columns + column]; }
};

// In drawing order: the loudspeaker, the oscilloscope with its sound waves, the note.
extern const std::array<Picture, 3> kTitlePictures;

}  // namespace tonebank::screen
