// The title screen: its pictures drawn cell by cell, the credit line, and the wait for a key.
#include <string>
#include <string_view>

#include "screen/pictures.h"
#include "screen/screens.h"

namespace tonebank::screen {
namespace {

constexpr std::string_view kTitle = "Sound Editor for Wamblo:Vorticons";
constexpr std::string_view kCredit = "Made for modders in 2005";
static_assert(kCredit.size() == 24, "the credit line fills columns 21 to 44");

constexpr char kFullBlock = '\xDB';
constexpr char kDoubleLine = '\xCD';

// Every cell gets its colours and a move, transparent or not; only the write depends on the
// value, so a transparent cell keeps whatever lies below it.
void drawPicture(TextScreen& screen, const Picture& picture) {
    const std::string character(1, static_cast<char>(picture.character));
    for (int r = 0; r < picture.rows; ++r) {
        for (int c = 0; c < picture.columns; ++c) {
            const int v = picture.at(r, c);
            switch (picture.colours) {
                case PictureColours::foreground:
                    screen.setColors(v, std::nullopt);
                    break;
                case PictureColours::foregroundAndBackground:
                    screen.setColors(v, v);
                    break;
                case PictureColours::foregroundOnBlack:
                    screen.setColors(v, 0);
                    break;
            }
            screen.moveTo(r + picture.top, c + picture.left);
            if (v != kTransparent) screen.write(character);
        }
    }
}

}  // namespace

void showTitleScreen(console::Console& console) {
    TextScreen& screen = console.screen();

    // Wherever the cursor stood, 24 new lines leave it at (24, 1).
    for (int i = 0; i < console::kScrollRows; ++i) screen.writeLine("");

    // One block at a time: each full row scrolls up as the next begins, so the last of the 1920
    // blocks completes row 24 with rows 1 to 23 already filled above it.
    screen.setColors(kTransparent, std::nullopt);
    const std::string block(1, kFullBlock);
    for (int i = 0; i < console::kColumns * console::kScrollRows; ++i) screen.write(block);

    // The band: four rows of 80 cells, each starting a new row by the fit rule.
    screen.setColors(15, 4);
    screen.moveTo(18, 1);
    const std::string doubleLine(console::kColumns, kDoubleLine);
    const std::string blanks(console::kColumns, ' ');
    screen.write(doubleLine);
    screen.write(blanks);
    screen.write(blanks);
    screen.write(doubleLine);

    screen.moveTo(19, 18);
    screen.write(kTitle);
    screen.moveTo(20, 21);
    screen.writeLine(kCredit);

    for (const Picture& picture : kTitlePictures) drawPicture(screen, picture);

    // The load listing goes on from here, light cyan on black.
    screen.setColors(11, 0);
    console.waitKey();
}

}  // namespace tonebank::screen
