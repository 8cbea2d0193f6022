// The visualisation: the graph's markers, its base and scale, the numbers in the bottom edge and
// how many columns are drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen/screens.h"
#include "support/sound_bytes.h"

namespace tonebank::screen {
namespace {

using console::TextScreen;

using testing::soundBytes;

// Columns count from 1 and both ends are included, so from 74 to 74 gives one cell.
std::string cells(const TextScreen& s, int row, int from, int to) {
    return s.rowText(row).substr(from - 1, to - from + 1);
}

struct Marker {
    int row = 0;
    char ch = 0;
    int fg = 0;
    // Lets whole vectors of markers be compared at once, which checks the number of markers in a
    // column as well as row, character and colour.
    friend bool operator==(const Marker&, const Marker&) = default;
};

std::ostream& operator<<(std::ostream& out, const Marker& m) {
    return out << "'" << m.ch << "' in row " << m.row << " colour " << m.fg;
}

// The graph rows are 8 to 21 and its columns 24 to 73 with the start-up window table.
constexpr int kFirstColumn = 24;
// 24 to 73 makes 50 columns, the most samples the graph can show at once.
constexpr int kLastColumn = 73;

// The cells of `column` in the graph rows that are not empty; each drawn column has exactly one.
std::vector<Marker> markersIn(const TextScreen& s, int column) {
    std::vector<Marker> found;
    for (int row = 8; row <= 21; ++row) {
        const console::Cell& c = s.cell(row, column);
        // Empty graph cells hold character 0, not a space, so an interior blanked with spaces
        // would count as full of markers.
        if (c.ch != 0) found.push_back({row, static_cast<char>(c.ch), c.fg});
    }
    return found;
}

int drawnColumns(const TextScreen& s) {
    int count = 0;
    for (int column = kFirstColumn; column <= kLastColumn; ++column) {
        if (!markersIn(s, column).empty()) ++count;
    }
    return count;
}

// Window 2 of the start-up table over sound 1, focused, drawn frame first as a refresh does.
struct Graph {
    TextScreen screen;
    // A copy for this graph alone, so a test can change its scrollTop without affecting another.
    Window window = initialWindows()[kVisualisation];
    PanelView state;
    SoundBank bank;

    Graph() { state.focus = kVisualisation; }

    void setSound(soundbank::Bytes data) {
        soundbank::Sound& sound = bank.sound(state.selectedSound);
        // The length is taken before the move, since data has no dependable size afterwards. It
        // counts bytes, two for each sample and two for the terminator, so ten samples give 22.
        sound.soundLength = static_cast<std::int16_t>(data.size());
        sound.sampleData = std::move(data);
    }

    void draw() {
        // The offset and the cursor's value are written into the frame's bottom edge, so a frame
        // drawn afterwards would cover them.
        drawFrame(screen, window, state.focus == kVisualisation);
        drawVisualisation(screen, window, state, bank);
    }
};

struct MarkerCase {
    std::int32_t scale;
    std::int32_t cursorValue;
    std::int32_t value;
    Marker expected;
};

// Sample 1 (under the cursor) sets the graph's base; sample 2 is placed against it.
TEST(Visualisation, MarkerRowFollowsValueAgainstTheBaseAndScale) {
    // The base is the cursor's value less half the scale, moved if the range would pass 65535 or
    // go below 0. The row is 20 - 12 x (value - base) / scale: at scale 1200, value 450 gives 20 -
    // 0.5 = 19.5, which rounds to 20, and 550 gives 18.5, which rounds to 18. Values below the
    // range show v in row 21, and values above it show ^ in row 8.
    const MarkerCase cases[] = {
        // Cursor 1000 at scale 1200: base 400, range 400 to 1599; ties round to even rows.
        {1200, 1000, 450, {20, '*', 7}},  // 19.5
        {1200, 1000, 550, {18, '*', 7}},  // 18.5
        {1200, 1000, 650, {18, '*', 7}},  // 17.5
        {1200, 1000, 1599, {8, '*', 7}},  // 8.01
        {1200, 1000, 400, {20, '*', 7}},
        {1200, 1000, 399, {21, 'v', 7}},
        {1200, 1000, 1600, {8, '^', 7}},
        {1200, 1000, 0, {21, 'v', 7}},
        // Near the top the range is pinned to end at 65535: base 64336.
        {1200, 65535, 64336, {20, '*', 7}},
        {1200, 65535, 64335, {21, 'v', 7}},
        {1200, 65535, 65535, {8, '*', 7}},
        // Near the bottom it starts at 0.
        {1200, 300, 0, {20, '*', 7}},
        {1200, 300, 1199, {8, '*', 7}},
        {1200, 300, 1200, {8, '^', 7}},
        {2400, 1000, 100, {20, '*', 7}},  // 19.5 at scale 2400, where the base is 0
        // At 55 x 1200 the base is -464 when the top rule applies, and 0 otherwise; the top
        // rule is tried first even where both would apply.
        {66000, 65535, 2700, {19, '*', 7}},
        {66000, 32768, 2700, {19, '*', 7}},
        {66000, 1000, 2700, {20, '*', 7}},
        {66000, 65535, 65535, {8, '*', 7}},
    };
    for (const MarkerCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "scale " << c.scale << " cursor " << c.cursorValue << " value " << c.value);
        Graph g;
        g.state.scale = c.scale;
        g.setSound(soundBytes({c.cursorValue, c.value}));
        g.draw();
        // Sample 2 stands in column 25 and is not under the cursor, so the expected colour is
        // grey.
        EXPECT_EQ(markersIn(g.screen, 25), std::vector<Marker>{c.expected});
    }
}

TEST(Visualisation, CursorColumnIsWhiteAndTheOthersGrey) {
    Graph g;
    // Nothing is scrolled, so sample 3 stands in column 24 + 3 - 1 = 26.
    g.state.cursorSample = 3;
    g.setSound(soundBytes({1000, 1000, 1000, 1000, 1000}));
    g.draw();
    for (int column = 24; column <= 29; ++column) {  // five samples and the terminator
        SCOPED_TRACE(column);
        const auto markers = markersIn(g.screen, column);
        // Stops the test here if the column is empty, because markers[0] is read next.
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_EQ(markers[0].fg, column == 26 ? 15 : 7);
        EXPECT_EQ(g.screen.cell(markers[0].row, column).bg, 5);  // fill colour 13
    }
    // The terminator is 65535, far above the range around 1000.
    EXPECT_EQ(markersIn(g.screen, 29), (std::vector<Marker>{{8, '^', 7}}));
}

TEST(Visualisation, InteriorIsClearedToEmptyCellsAndTheFrameKept) {
    Graph g;
    g.setSound(soundBytes({1000}));
    g.screen.setColors(2, 0);
    // Fills all 50 graph columns with dots in another colour, so a cell that drawing fails to
    // clear shows up.
    for (int row = 8; row <= 21; ++row) {
        g.screen.moveTo(row, 24);
        g.screen.write(std::string(50, '.'));
    }
    g.draw();
    for (int row = 8; row <= 21; ++row) {
        // The single sample and the terminator take columns 24 and 25, so everything from 26 on
        // must be empty.
        for (int column = 26; column <= 73; ++column) {
            const console::Cell& c = g.screen.cell(row, column);
            ASSERT_EQ(c.ch, 0) << row << "," << column;
            ASSERT_EQ(c.fg, 7);
            ASSERT_EQ(c.bg, 5);
        }
    }
    // Row 7 and columns 23 and 74 belong to the frame. Clearing one cell too far to either side or
    // upwards would damage the corner, the title or a double side line.
    EXPECT_EQ(cells(g.screen, 7, 23, 38), "\xC9 Visualisation ");
    EXPECT_EQ(cells(g.screen, 15, 23, 23), "\xBA");
    EXPECT_EQ(cells(g.screen, 15, 74, 74), "\xBA");
}

struct EdgeCase {
    const char* what;
    std::int16_t focus;
    std::int16_t scrollTop;
    std::int16_t cursorSample;
    std::vector<std::int32_t> samples;
    std::string offsetCells;  // from column 24
    int offsetColour;
    std::string valueCells;  // columns 65 to 74
};

TEST(Visualisation, BottomEdgeShowsScrollOffsetAndCursorValue) {
    const std::string bar(1, '\xCD');
    // Enough samples for the cursor to stay on real data at samples 1000 and 1001.
    const std::vector<std::int32_t> many(1010, 7);
    // The offset has room for three digits, so 1000 gets a leading % and takes two more cells than
    // usual. Its colour follows the focus, 15 or 7. With two samples, sample 3 is the terminator,
    // 65535, and sample 4 is past the data and reads as 8224. With scrollTop 5 the first column
    // shows sample 6, so a cursor on sample 1 is out of view and the edge stays a plain line.
    const EdgeCase cases[] = {
        {"offset 0, value 7",
         2,
         0,
         1,
         {7},
         bar + "   0 " + bar,
         15,
         bar + "     7 " + bar + "\xBC"},
        {"list focused", 1, 0, 1, {65535}, bar + "   0 " + bar, 7, bar + " 65535 " + bar + "\xBC"},
        {"offset 999", 2, 999, 1000, many, bar + " 999 " + bar, 15, bar + "     7 " + bar + "\xBC"},
        {"offset 1000 overflows", 2, 1000, 1001, many, bar + " %1000 " + bar, 15,
         bar + "     7 " + bar + "\xBC"},
        {"cursor on the terminator",
         2,
         0,
         3,
         {1, 2},
         bar + "   0 " + bar,
         15,
         bar + " 65535 " + bar + "\xBC"},
        {"cursor past the data",
         2,
         3,
         4,
         {1, 2},
         bar + "   3 " + bar,
         15,
         bar + "  8224 " + bar + "\xBC"},
        {"cursor left of the columns", 2, 5, 1, many, bar + "   5 " + bar, 15,
         std::string(9, '\xCD') + "\xBC"},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Graph g;
        g.state.focus = c.focus;
        g.state.cursorSample = c.cursorSample;
        g.window.scrollTop = c.scrollTop;
        g.setSound(soundBytes(c.samples));
        g.draw();
        EXPECT_EQ(cells(g.screen, 22, 24, 24 + static_cast<int>(c.offsetCells.size()) - 1),
                  c.offsetCells);
        EXPECT_EQ(cells(g.screen, 22, 65, 74), c.valueCells);
        // Runs over the number and its blanks only, leaving out the line character at each end.
        for (int column = 25; column < 24 + static_cast<int>(c.offsetCells.size()) - 1; ++column) {
            EXPECT_EQ(g.screen.cell(22, column).fg, c.offsetColour);
            EXPECT_EQ(g.screen.cell(22, column).bg, 5);
        }
        // Column 66 is a space only when a value is shown. The value is white even when the list
        // has the focus.
        if (c.valueCells[1] == ' ') {
            for (int column = 66; column <= 72; ++column)
                EXPECT_EQ(g.screen.cell(22, column).fg, 15);
        }
    }
}

struct ColumnCase {
    const char* what;
    soundbank::Bytes data;
    std::int16_t soundLength;
    std::int16_t scrollTop;
    int columns;
};

TEST(Visualisation, ColumnCountFollowsTheRecordedLength) {
    // The count is the length in bytes divided by two, with at least 1 and at most 50 columns.
    // Length 22 gives 11, and 21 gives 10.5, which still draws 11. Length 162 gives 81 and is cut
    // to 50. Scrolling by 5 does not lower the count, so the last columns then run past the data.
    const ColumnCase cases[] = {
        {"ten samples and the terminator", soundBytes(std::vector<std::int32_t>(10, 500)), 22, 0,
         11},
        {"no data at all", {}, 0, 0, 1},
        {"negative length", soundBytes({500}), -4, 0, 1},
        {"odd length: the half is not truncated", soundBytes(std::vector<std::int32_t>(10, 500)),
         21, 0, 11},
        {"length 20", soundBytes(std::vector<std::int32_t>(10, 500)), 20, 0, 10},
        {"more samples than columns", soundBytes(std::vector<std::int32_t>(80, 500)), 162, 0, 50},
        {"scrolled: counts columns, not samples", soundBytes(std::vector<std::int32_t>(10, 500)),
         22, 5, 11},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.what);
        Graph g;
        // Data and length are set separately here, since several cases need them to disagree.
        g.bank.sound(1).sampleData = c.data;
        g.bank.sound(1).soundLength = c.soundLength;
        g.window.scrollTop = c.scrollTop;
        // Puts the cursor on the first column drawn, so its value, which sets the base, is one in
        // view.
        g.state.cursorSample = static_cast<std::int16_t>(c.scrollTop + 1);
        g.draw();
        EXPECT_EQ(drawnColumns(g.screen), c.columns);
        // Checks that the drawn columns run on from column 24 without a gap, which the count alone
        // would not show.
        for (int column = kFirstColumn; column < kFirstColumn + c.columns; ++column) {
            EXPECT_EQ(markersIn(g.screen, column).size(), 1u) << "column " << column;
        }
    }
}

// Samples past the data read as 8224; the terminator word reads as 65535.
TEST(Visualisation, ColumnsPastTheSamplesShowTheTerminatorThenMissingWords) {
    Graph g;
    g.state.scale = 2400;
    g.setSound(soundBytes({8224, 8224, 8224}));  // base 7024, range to 9423
    // Length 20 gives ten columns, 24 to 33. The three samples take 24 to 26, the terminator 27,
    // and the remaining six have no data behind them.
    g.bank.sound(1).soundLength = 20;            // recorded longer than the data
    g.draw();
    ASSERT_EQ(drawnColumns(g.screen), 10);
    // 8224 lies 1200 above the base of 7024, which is half the scale, so its row is 20 - 6 = 14.
    const Marker middle{14, '*', 7};
    EXPECT_EQ(markersIn(g.screen, 25), std::vector<Marker>{middle});
    EXPECT_EQ(markersIn(g.screen, 27), (std::vector<Marker>{{8, '^', 7}}));  // the terminator
    for (int column = 28; column <= 33; ++column) {
        EXPECT_EQ(markersIn(g.screen, column), std::vector<Marker>{middle}) << column;
    }
}

// With no bytes there is not even a terminator, so the one column drawn reads as a missing word.
// It is also the cursor's column, hence the white marker, and its own value centres the range,
// which puts it in row 14.
TEST(Visualisation, EmptySoundDrawsOneColumnReadAs8224) {
    Graph g;
    g.setSound({});
    g.bank.sound(1).soundLength = 0;
    g.draw();
    EXPECT_EQ(drawnColumns(g.screen), 1);
    EXPECT_EQ(markersIn(g.screen, 24), (std::vector<Marker>{{14, '*', 15}}));
    EXPECT_EQ(cells(g.screen, 22, 66, 72), "  8224 ");
}

}  // namespace
}  // namespace tonebank::screen
