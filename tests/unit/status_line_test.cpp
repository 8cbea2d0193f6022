// The row-25 message: drawn without disturbing the cursor or the colours, and taken away with
// every cell of the row put back as it was.
#include "editor/status_line.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace tonebank::editor {
namespace {

using console::Cell;
using console::kColumns;
using console::TextScreen;

std::array<Cell, kColumns> row25(const TextScreen& screen) {
    std::array<Cell, kColumns> cells;
    for (int c = 1; c <= kColumns; ++c) cells[c - 1] = screen.cell(25, c);
    return cells;
}

// Row 25 with a different character, colour and blink in every cell.
void paintRow25(TextScreen& screen) {
    for (int c = 1; c <= kColumns; ++c) {
        screen.moveTo(25, c);
        screen.setColors(c % 32, c % 8);
        screen.write(std::string(1, static_cast<char>(c + 100)));
    }
}

struct Where {
    int row, column, foreground, background;
    friend bool operator==(const Where&, const Where&) = default;
};

Where whereOf(const TextScreen& screen) {
    return {screen.row(), screen.column(), screen.foreground(), screen.background()};
}

struct CursorCase {
    const char* what;
    int row;
    int column;
    bool pendingWrap;  // the cursor sits past column 80 after writing the row's last cell
};

TEST(StatusLine, LeavesTheCursorAndColoursAsTheyWere) {
    const CursorCase cases[] = {
        {"top left", 1, 1, false},
        {"mid screen", 12, 40, false},
        {"on row 25", 25, 7, false},
        {"pending wrap", 9, 80, true},
        {"pending wrap on row 25", 25, 80, true},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen screen;
        paintRow25(screen);
        screen.setColors(18, 5);
        screen.moveTo(c.row, c.column);
        if (c.pendingWrap) screen.write("x");
        const Where before = whereOf(screen);

        StatusLine line;
        line.show(screen, "Not saved: the disk is full");
        EXPECT_EQ(whereOf(screen), before) << "after show";
        line.clear(screen);
        EXPECT_EQ(whereOf(screen), before) << "after clear";

        // The next write goes where it would have gone without the message.
        screen.write("y");
        EXPECT_EQ(
            screen
                .cell(c.pendingWrap ? std::min(c.row + 1, 24) : c.row, c.pendingWrap ? 1 : c.column)
                .ch,
            'y');
    }
}

TEST(StatusLine, FillsRow25AndPutsEveryCellBack) {
    TextScreen screen;
    paintRow25(screen);
    const auto before = row25(screen);

    StatusLine line;
    line.show(screen, std::string(90, 'm'));  // longer than the row: cut at 80
    EXPECT_TRUE(line.shown());
    EXPECT_EQ(screen.rowText(25), std::string(80, 'm'));
    for (int c = 1; c <= kColumns; ++c) {
        EXPECT_EQ(screen.cell(25, c), (Cell{'m', kStatusForeground, kStatusBackground, false}));
    }
    line.show(screen, "second");
    EXPECT_EQ(screen.rowText(25), "second" + std::string(74, ' '));

    line.clear(screen);
    EXPECT_FALSE(line.shown());
    EXPECT_EQ(row25(screen), before) << "the row as it was before the first message";
    EXPECT_EQ(screen.rowText(24), std::string(80, ' ')) << "nothing scrolled";

    paintRow25(screen);
    const auto repainted = row25(screen);
    line.clear(screen);
    EXPECT_EQ(row25(screen), repainted) << "a second clear changes nothing";
}

}  // namespace
}  // namespace tonebank::editor
