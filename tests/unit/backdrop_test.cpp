/*
 * Checks the backdrop by reading back cells and stretches of rows after drawBackdrop has run on an
 * 80-column screen. clearedScreen sets the starting state, drawnBackdrop draws over it, and the
 * tests compare the result through cell or textAt, which both count from 1. expectedLayout maps
 * the usual arrangement of rows 1 to 24; later tests change the date label or the window table and
 * work out the shifted positions. Each test builds its own screens, so the order of the tests does
 * not matter.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "screen/screens.h"
#include "screen/window.h"

namespace tonebank::screen {
namespace {

using console::Cell;

constexpr std::uint8_t kShade = 176;
// A background of 8 or more is held less 8, so 10 compares as 2 here and the 12 of the boxes as 4.
const Cell kPattern{kShade, 15, 2, false};  // 15 on 10, the background shown as 2
// Differs from the pattern in the foreground alone (7 against 15), so the tests compare whole
// cells: the character could not tell a shadow from the pattern.
const Cell kShadow{kShade, 7, 2, false};

// The screen as the program leaves it before the backdrop: cleared in light cyan on black, with
// something on row 25 that must survive.
TextScreen clearedScreen() {
    TextScreen s;
    s.setColors(11, 0);
    s.clearScreen();
    s.setColors(14, 1);
    s.moveTo(25, 1);
    s.write("row 25 stays");
    s.moveTo(1, 1);
    s.setColors(11, 0);
    return s;
}

TextScreen drawnBackdrop(const WindowTable& windows = initialWindows(),
                         std::string_view dateLabel = "*Sep12 2005") {
    TextScreen s = clearedScreen();
    drawBackdrop(s, windows, dateLabel);
    return s;
}

std::string textAt(const TextScreen& s, int row, int column, std::size_t length) {
    return s.rowText(row).substr(static_cast<std::size_t>(column - 1), length);
}

// The finished backdrop, row by row: 'p' pattern, 's' shadow, 'b' a box cell.
std::vector<std::string> expectedLayout() {
    // Each run is a cell count and its kind. The counts of a row must add up to 80, which the
    // layout test asserts before it reads the row.
    auto row = [](std::initializer_list<std::pair<int, char>> runs) {
        std::string r;
        for (auto [count, kind] : runs) r.append(static_cast<std::size_t>(count), kind);
        return r;
    };
    const std::string pattern(80, 'p');
    const std::string boxes = row({{2, 'p'}, {52, 'b'}, {3, 'p'}, {21, 'b'}, {2, 'p'}});
    // A side shadow lies one column left of its box and starts one row below the top edge: column
    // 2 for the box in columns 3 to 54, column 57 for the one in columns 58 to 78.
    const std::string boxSides =
        row({{1, 'p'}, {1, 's'}, {52, 'b'}, {2, 'p'}, {1, 's'}, {21, 'b'}, {2, 'p'}});
    // The lower shadow starts in the side shadow's column and ends one column short of the box:
    // columns 2 to 53 under the box that ends in 54.
    const std::string boxShadows = row({{1, 'p'}, {52, 's'}, {3, 'p'}, {21, 's'}, {3, 'p'}});
    const std::string windowSides = row({{1, 'p'}, {1, 's'}, {19, 'p'}, {1, 's'}, {58, 'p'}});
    const std::string windowShadows = row({{1, 'p'}, {17, 's'}, {3, 'p'}, {52, 's'}, {7, 'p'}});

    std::vector<std::string> rows{pattern, boxes, boxSides, boxSides, boxShadows, pattern, pattern};
    for (int r = 8; r <= 22; ++r) rows.push_back(windowSides);
    rows.push_back(windowShadows);
    rows.push_back(pattern);
    return rows;  // rows 1 to 24
}

TEST(Backdrop, EveryCellIsPatternShadowOrBoxWhereTheLayoutPutsIt) {
    const TextScreen s = drawnBackdrop();
    const std::vector<std::string> layout = expectedLayout();
    ASSERT_EQ(layout.size(), 24u);
    for (int r = 1; r <= 24; ++r) {
        ASSERT_EQ(layout[r - 1].size(), 80u) << "row " << r;
        for (int c = 1; c <= 80; ++c) {
            const Cell& cell = s.cell(r, c);
            switch (layout[r - 1][c - 1]) {
                case 'p':
                    EXPECT_EQ(cell, kPattern) << "pattern at " << r << "," << c;
                    break;
                case 's':
                    EXPECT_EQ(cell, kShadow) << "shadow at " << r << "," << c;
                    break;
                default:
                    EXPECT_EQ(cell.fg, 15) << "box at " << r << "," << c;
                    EXPECT_EQ(cell.bg, 4) << "box at " << r << "," << c;  // 12 shows as red
                    EXPECT_NE(cell.ch, kShade) << "box at " << r << "," << c;
            }
        }
    }
}

TEST(Backdrop, NothingScrollsAndRow25IsLeftAlone) {
    const TextScreen before = clearedScreen();
    const TextScreen s = drawnBackdrop();
    EXPECT_EQ(s.cell(24, 80),
              kPattern);                // the last cell of the pattern, written with a wrap pending
    EXPECT_EQ(s.cell(1, 1), kPattern);  // row 1 did not scroll away
    // This corner pins the rows: had the screen scrolled up by one, the cell would hold 186
    // (0xBA), the edge of the title row, instead of 201 (0xC9).
    EXPECT_EQ(s.cell(2, 3).ch, 201);
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(s.cell(25, c), before.cell(25, c)) << "column " << c;
}

TEST(Backdrop, TitleBoxHoldsTheNamePaddedToTheBoxWidth) {
    const TextScreen s = drawnBackdrop();
    EXPECT_EQ(textAt(s, 2, 3, 52), "\xC9" + std::string(50, '\xCD') + "\xBB");
    // Edge, space, 16 characters of name, 33 spaces and edge make the 52 cells of the box. The
    // space after \xBA also ends the hex escape, which would otherwise take in following hex
    // digits.
    EXPECT_EQ(textAt(s, 3, 3, 52), "\xBA Wamblo:Vorticons" + std::string(33, ' ') + "\xBA");
    EXPECT_EQ(textAt(s, 4, 3, 52), "\xC8" + std::string(50, '\xCD') + "\xBC");
    EXPECT_EQ(textAt(s, 3, 5, 16), "Wamblo:Vorticons");
}

// The middle row starts at column 58 and its length follows the label, so the closing edge is at
// 67 plus the label's length: 11 characters give 78, the corners' own column, and an empty label
// gives 67.
struct DateCase {
    std::string label;
    int rightEdge;  // column of the middle row's closing edge
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DateCase; failures then show the label.
void PrintTo(const DateCase& date, std::ostream* os) {
    *os << '"' << date.label << '"';
}

class BackdropDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(BackdropDate, MiddleRowIsFourSpacesTheLabelAndFourSpacesWhileTheCornersStay) {
    const DateCase& param = GetParam();
    const TextScreen s = drawnBackdrop(initialWindows(), param.label);
    EXPECT_EQ(textAt(s, 2, 58, 21), "\xC9" + std::string(19, '\xCD') + "\xBB");
    EXPECT_EQ(textAt(s, 4, 58, 21), "\xC8" + std::string(19, '\xCD') + "\xBC");
    const std::string middle = "\xBA    " + param.label + "    \xBA";
    EXPECT_EQ(textAt(s, 3, 58, middle.size()), middle);
    EXPECT_EQ(s.cell(3, param.rightEdge).ch, 186);
    EXPECT_EQ(s.cell(3, param.rightEdge).bg, 4);
}

INSTANTIATE_TEST_SUITE_P(Labels, BackdropDate,
                         ::testing::Values(DateCase{"*Sep12 2005", 78}, DateCase{"X", 68},
                                           DateCase{"", 67}));

TEST(Backdrop, WindowShadowsFollowTheWindowTable) {
    WindowTable windows = initialWindows();
    windows[kSoundList].x = 5;
    windows[kSoundList].y = 10;
    windows[kSoundList].width = 6;
    windows[kSoundList].height = 3;
    windows[kVisualisation].x = 40;
    windows[kVisualisation].y = 14;
    windows[kVisualisation].width = 10;
    windows[kVisualisation].height = 5;
    const TextScreen s = drawnBackdrop(windows);

    for (int n = 1; n <= 2; ++n) {
        const Window& w = windows[n];
        // For the window at 5,10 of width 6 and height 3, the side shadow is column 4 on rows 11
        // to 13, and the lower one is row 14 from column 4 to column 9.
        const int left = w.x - 1, bottom = w.y + w.height + 1, right = w.x + w.width - 2;
        SCOPED_TRACE("window " + std::to_string(n));
        EXPECT_EQ(s.cell(w.y, left), kPattern);  // level with the top edge: no shadow yet
        for (int r = w.y + 1; r < bottom; ++r) EXPECT_EQ(s.cell(r, left), kShadow) << r;
        for (int c = left; c <= right; ++c) EXPECT_EQ(s.cell(bottom, c), kShadow) << c;
        EXPECT_EQ(s.cell(bottom, right + 1), kPattern);  // one column short of the right edge
        EXPECT_EQ(s.cell(bottom + 1, left), kPattern);
    }
    EXPECT_EQ(s.cell(8, 2), kPattern);  // nothing of the usual window table is left behind
    EXPECT_EQ(s.cell(23, 22), kPattern);
}

TEST(Backdrop, ShadowsThatWouldLeaveTheScreenAreCutInsteadOfScrolling) {
    WindowTable windows = initialWindows();
    windows[kSoundList].x = 1;  // its shadow column would be column 0
    windows[kSoundList].y = 10;
    windows[kSoundList].width = 8;
    windows[kSoundList].height = 4;
    windows[kVisualisation].x = 70;  // its shadow row would be row 24 and run past column 80
    windows[kVisualisation].y = 18;
    windows[kVisualisation].width = 20;
    windows[kVisualisation].height = 5;

    TextScreen s = clearedScreen();
    ASSERT_NO_THROW(drawBackdrop(s, windows, "*Sep12 2005"));
    EXPECT_EQ(s.cell(1, 1), kPattern);
    EXPECT_EQ(s.cell(2, 3).ch, 201);  // the boxes are still on rows 2 to 4
    EXPECT_EQ(s.cell(24, 80), kPattern);
    EXPECT_EQ(textAt(s, 25, 1, 12), "row 25 stays");
    // The part of each shadow that is on the screen is drawn.
    EXPECT_EQ(s.cell(15, 1), kShadow);
    // The lower shadow is row 10 + 4 + 1 = 15 and ends at column 1 + 8 - 2 = 7; only its start in
    // column 0 is cut.
    EXPECT_EQ(s.cell(15, 7), kShadow);
    EXPECT_EQ(s.cell(15, 8), kPattern);
    for (int r = 19; r <= 23; ++r) EXPECT_EQ(s.cell(r, 69), kShadow) << r;
    // Row 24 stays pattern even at column 69, where a shadow row at 18 + 5 + 1 = 24 would start.
    EXPECT_EQ(s.cell(24, 69), kPattern);
}

}  // namespace
}  // namespace tonebank::screen
