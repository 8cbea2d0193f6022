// The visualisation through a long sound: the cursor, the scroll offset in the bottom edge, and
// the graph's scale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_screen.h"

namespace tonebank::e2e {
namespace {

using testing::makeBankFile;

// A ramp of 60 samples: sample k is 10000 + 100 k. At scale 1200 the graph is centred on the
// cursor's value and one step of 100 is one row, so the markers run diagonally through the
// cursor's column on row 14.
constexpr int kRampSamples = 60;

std::uint16_t rampValue(int k) {
    return static_cast<std::uint16_t>(10000 + 100 * k);
}

Bytes rampBank() {
    std::vector<std::uint16_t> values;
    for (int k = 1; k <= kRampSamples; ++k) values.push_back(rampValue(k));
    return makeBankFile({{"RAMP", fileWords(values)}});
}

// Where the marker of sample k stands with the cursor on sample `cursor`: d steps below the
// cursor is d rows lower. The graph covers 6 steps below the cursor and 5 above (its top row
// holds values up to 599 above the cursor's).
std::pair<char32_t, int> rampMarker(int k, int cursor) {
    const int d = cursor - k;
    if (d > 6) return {U'v', kGraphBottomRow};
    if (d <= -6) return {U'^', kGraphTopRow};
    return {U'*', 14 + d};
}

// The whole graph, the offset and the cursor value with the cursor on `cursor` and `scrollTop`
// samples scrolled off to the left.
void expectRamp(const Session& session, int cursor, int scrollTop) {
    for (int i = 1; i <= kGraphColumns; ++i) {
        const int column = kGraphColumn + i - 1;
        const int k = scrollTop + i;
        const auto [ch, row] = rampMarker(k, cursor);
        const int fg = k == cursor ? kWhite : kGrey;
        const auto marker = markerIn(session, column);
        ASSERT_TRUE(marker.has_value()) << "column " << column << "\n" << session.dump();
        EXPECT_EQ(*marker, std::pair(row, Cell{ch, fg, kMagenta}))
            << "sample " << k << " in column " << column;
    }
    std::string offset = std::to_string(scrollTop);
    offset.insert(0, 3 - offset.size(), ' ');
    EXPECT_TRUE(showsText(session, kEdgeRow, kOffsetColumn, " " + offset + " "));
    EXPECT_EQ(session.cellAt(kEdgeRow, kOffsetColumn + 3).fg, kWhite) << "the focus is here";
    EXPECT_TRUE(
        showsText(session, kEdgeRow, kValueColumn, " " + std::to_string(rampValue(cursor)) + " "));
}

struct Stop {
    int presses;  // counted from the start of the walk
    int cursor;
    int scrollTop;
};

using Visualisation = MainScreenTest;

TEST_F(Visualisation, RightMovesTheCursorAndScrollsOnceItPassesTheLastColumnAndStopsAtTheEnd) {
    ASSERT_TRUE(open(rampBank()));
    ASSERT_TRUE(press(VTERM_KEY_TAB));
    const std::vector<Stop> stops{
        {0, 1, 0},    {49, 50, 0},   // the last column
        {50, 51, 1},                 // one more scrolls by one
        {59, 60, 10}, {60, 60, 10},  // Right on the last sample changes nothing
    };
    int pressed = 0;
    for (const Stop& stop : stops) {
        SCOPED_TRACE(::testing::Message() << stop.presses << " x Right");
        ASSERT_TRUE(press(VTERM_KEY_RIGHT, stop.presses - pressed));
        pressed = stop.presses;
        expectRamp(session(), stop.cursor, stop.scrollTop);
    }
}

TEST_F(Visualisation, LeftMovesTheCursorBackAndScrollsOnceItPassesTheFirstColumn) {
    ASSERT_TRUE(open(rampBank()));
    ASSERT_TRUE(press(VTERM_KEY_TAB));
    ASSERT_TRUE(press(VTERM_KEY_RIGHT, kRampSamples - 1));
    const std::vector<Stop> stops{
        {49, 11, 10},  // the first column
        {50, 10, 9},   // one more scrolls back by one
        {59, 1, 0},
        {60, 1, 0},  // Left on the first sample changes nothing
    };
    int pressed = 0;
    for (const Stop& stop : stops) {
        SCOPED_TRACE(::testing::Message() << stop.presses << " x Left");
        ASSERT_TRUE(press(VTERM_KEY_LEFT, stop.presses - pressed));
        pressed = stop.presses;
        expectRamp(session(), stop.cursor, stop.scrollTop);
    }
    EXPECT_EQ(quit(), 0) << session().dump();
}

TEST_F(Visualisation, ArrowsMoveNoCursorWhileTheListHasTheFocus) {
    ASSERT_TRUE(open(rampBank()));
    const std::vector<Cell> before = screenCells(session());
    ASSERT_TRUE(press(VTERM_KEY_RIGHT, 3));
    ASSERT_TRUE(press(VTERM_KEY_LEFT));
    EXPECT_TRUE(screenCells(session()) == before) << session().dump();
}

// With the cursor on 30000 the scale decides each sample's row; the numbers in the edge stay.
TEST_F(Visualisation, ZoomingOutAndInMovesTheMarkersButNotTheNumbersInTheEdge) {
    const std::vector<std::uint16_t> samples{30000, 29400, 30500, 29000, 31000, 29450, 29550};
    ASSERT_TRUE(open(makeBankFile({{"SCALED", fileWords(samples)}})));
    ASSERT_TRUE(press(VTERM_KEY_TAB));

    struct Step {
        const char* keys;
        int scale;              // what the graph's height covers after the keys
        std::vector<int> rows;  // of samples 1 to 7 and the terminator
        std::u32string markers;
    };
    const std::vector<Step> steps{
        {"", 1200, {14, 20, 9, 21, 8, 20, 18, 8}, U"***v^**^"},
        {"z", 2400, {14, 17, 12, 19, 9, 17, 16, 8}, U"*******^"},
        {"Z", 3600, {14, 16, 12, 17, 11, 16, 16, 8}, U"*******^"},
        {"x", 2400, {14, 17, 12, 19, 9, 17, 16, 8}, U"*******^"},
        {"X", 1200, {14, 20, 9, 21, 8, 20, 18, 8}, U"***v^**^"},
        {"x", 1200, {14, 20, 9, 21, 8, 20, 18, 8}, U"***v^**^"},  // at the smallest scale
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "'" << step.keys << "', scale " << step.scale);
        ASSERT_TRUE(type(step.keys));
        for (std::size_t i = 0; i < step.rows.size(); ++i) {
            const int column = kGraphColumn + static_cast<int>(i);
            const auto marker = markerIn(session(), column);
            ASSERT_TRUE(marker.has_value()) << "column " << column << "\n" << session().dump();
            EXPECT_EQ(marker->first, step.rows[i]) << "column " << column;
            EXPECT_EQ(marker->second.ch, step.markers[i]) << "column " << column;
            EXPECT_EQ(marker->second.fg, i == 0 ? kWhite : kGrey) << "column " << column;
        }
        EXPECT_TRUE(showsText(session(), kEdgeRow, kOffsetColumn, "   0 "));
        EXPECT_TRUE(showsText(session(), kEdgeRow, kValueColumn, " 30000 "));
    }
}

}  // namespace
}  // namespace tonebank::e2e
