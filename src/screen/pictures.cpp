#include "screen/pictures.h"

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace tonebank::screen {
namespace {

// The pictures are drawn as text, one character per cell, and turned into colour numbers when
// the program is compiled; a stray character or a short row stops the build.
//   .  transparent (11)      K black (0)        r red (4)
//   g  green (2)             B light blue (9)   R light red (12)
//   G  light green (10)      W white (15)       Y yellow (14)
constexpr std::string_view kArtKeys = ".KgrBGRYW";
constexpr std::array<std::uint8_t, 9> kArtColours{kTransparent, 0, 2, 4, 9, 10, 12, 14, 15};
static_assert(kArtKeys.size() == kArtColours.size());

constexpr std::uint8_t colourOf(char c) {
    const std::size_t at = kArtKeys.find(c);
    if (at == std::string_view::npos) throw std::logic_error("picture: unknown colour character");
    return kArtColours[at];
}

template <std::size_t Rows, std::size_t Columns>
constexpr std::array<std::uint8_t, Rows * Columns> fromArt(
    const std::array<std::string_view, Rows>& art) {
    std::array<std::uint8_t, Rows * Columns> cells{};
    for (std::size_t r = 0; r < Rows; ++r) {
        if (art[r].size() != Columns) throw std::logic_error("picture: row of the wrong width");
        for (std::size_t c = 0; c < Columns; ++c) cells[r * Columns + c] = colourOf(art[r][c]);
    }
    return cells;
}

// Picture 1: a tall loudspeaker cabinet with a tweeter and two woofers, standing on its feet.
constexpr auto kLoudspeaker = fromArt<24, 17>({
    ".KKKKKKKKKKKKKKK.", "KGGGGGGGGGGGGGGgK", "KGggggKKKKKgggggK", "KGgggKKGWGKKggggK",
    "KGggggKKKKKgggggK", "KGggggggggggggggK", "KGgggKKKKKKKggggK", "KGgKKGWGGGGGKKggK",
    "KGKGGKKKKKKKGGKgK", "KGKGKKKgWgKKKGKgK", "KGKGGKKKKKKKGGKgK", "KGgKKGGGGGGGKKggK",
    "KGgggKKKKKKKggggK", "KGggggggggggggggK", "KGgggKKKKKKKggggK", "KGgKKGWGGGGGKKggK",
    "KGKGGKKKKKKKGGKgK", "KGKGKKKgWgKKKGKgK", "KGKGGKKKKKKKGGKgK", "KGgKKGGGGGGGKKggK",
    "KGgggKKKKKKKggggK", "KGggggggggggggggK", "KKKKKKKKKKKKKKKKK", ".KK...........KK.",
});

// Picture 2: sound waves leaving the loudspeaker and an oscilloscope showing a square wave whose
// pitch falls, the way the PC speaker plays a sound effect.
constexpr auto kOscilloscope = fromArt<20, 56>({
    "........................................................",
    ".............RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR.",
    ".....B......Rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr",
    "......B.....RrrKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKrrrrrrrr",
    "...B...B....RrrKKBBBKKBBBBKKKBBBBBKKKKBBBBBBKKKKrrKKrrrr",
    "....B...B...RrrKKBKBKKBKKBKKKBKKKBKKKKBKKKKBKKKKrrrrrrrr",
    ".B...B..B...RrrKKBKBKKBKKBKKKBKKKBKKKKBKKKKBKKKKrrrrrrrr",
    "..B..B..B...RrrKKBKBKKBKKBKKKBKKKBKKKKBKKKKBKKKKrrKKrrrr",
    "..B..B..B...RrrKKBKBKKBKKBKKKBKKKBKKKKBKKKKBKKKKrrrrrrrr",
    "..B..B..B...RrrKKBKBKKBKKBKKKBKKKBKKKKBKKKKBKKKKrrrrrrrr",
    ".B...B..B...RrrKBBKBBBBKKBBBBBKKKBBBBBBKKKKBBBBKrrKKrrrr",
    "....B...B...RrrKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKrrrrrrrr",
    "...B...B....RrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrBrrrr",
    "......B......rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr.",
    ".....B..........rrr..............................rrr....",
    "........................................................",
    "........................................................",
    "........................................................",
    "........................................................",
    "........................................................",
});

// Picture 3: an eighth note.
constexpr auto kNote = fromArt<14, 8>({
    "..YY....",
    "..YYY...",
    "..YYYY..",
    "..YY.YY.",
    "..YY..YY",
    "..YY...Y",
    "..YY...Y",
    "..YY..Y.",
    "..YY....",
    "..YY....",
    "..YY....",
    ".YYY....",
    "YYYY....",
    "YYY.....",
});

}  // namespace

const std::array<Picture, 3> kTitlePictures{{
    {24, 17, 1, 1, 219, PictureColours::foreground, kLoudspeaker},
    {20, 56, 2, 17, 177, PictureColours::foregroundAndBackground, kOscilloscope},
    {14, 8, 6, 73, 219, PictureColours::foregroundOnBlack, kNote},
}};

}  // namespace tonebank::screen
