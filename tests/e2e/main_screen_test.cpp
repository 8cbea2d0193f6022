// The main screen as the editor first shows it, and the focus moving between its two panels.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "main_screen.h"

namespace tonebank::e2e {
namespace {

using testing::makeBankFile;

// Sound 1's samples as the editor shows them. With the cursor on the first (30000) and the scale
// at 1200 the graph covers 29400 to 30599, so each sample lands on a row worked out by hand.
const std::vector<std::uint16_t> kKnownSamples{30000, 29400, 30500, 29000, 31000, 29450, 29550};

// Both sounds go through fileWords, so the numbers here are the ones the editor displays. The
// second sound's single 7000 differs from every sample of the first, which lets a case tell from
// the value alone which sound is selected.
Bytes knownBank() {
    return makeBankFile(
        {{"KNOWNSOUND", fileWords(kKnownSamples), 3, 1}, {"SECOND", fileWords({7000})}});
}

// One expected cell: `what` only labels the failure, and row and column count from 1, as on the
// terminal.
struct CellCase {
    const char* what;
    int row;
    int column;
    Cell cell;
};

using MainScreen = MainScreenTest;

// Checks single cells with their colours first, then whole stretches of text. The two overlap on
// purpose: showsText compares characters only, so a wrong colour shows up just in the cell table.
TEST_F(MainScreen, AfterStartUpShowsTheBackdropTheBoxesAndBothPanelsInTheirColours) {
    ASSERT_TRUE(open(knownBank()));

    // Backgrounds 8 to 15 show as their dark counterparts: 10 as green, 12 as red, 9 as blue,
    // 13 as magenta.
    const std::vector<CellCase> cases{
        {"pattern, top left", 1, 1, {U'░', kWhite, kGreen}},
        {"pattern, bottom right: nothing scrolled", 24, 80, {U'░', kWhite, kGreen}},
        {"pattern above the title box's shadow", 2, 2, {U'░', kWhite, kGreen}},
        {"title box shadow, left", 3, 2, {U'░', kGrey, kGreen}},
        {"title box shadow, bottom", 5, 53, {U'░', kGrey, kGreen}},
        {"pattern past the shadow's end", 5, 54, {U'░', kWhite, kGreen}},
        {"title box corner", 2, 3, {U'╔', kWhite, kRed}},
        {"title box edge", 3, 3, {U'║', kWhite, kRed}},
        {"title text", 3, 5, {U'W', kWhite, kRed}},
        {"date box corner", 2, 78, {U'╗', kWhite, kRed}},
        {"date box right edge", 3, 78, {U'║', kWhite, kRed}},
        {"window 1 shadow", 8, 2, {U'░', kGrey, kGreen}},
        {"window 1 shadow row", 23, 18, {U'░', kGrey, kGreen}},
        {"pattern between the windows' shadows", 23, 19, {U'░', kWhite, kGreen}},
        {"window 2 shadow", 22, 22, {U'░', kGrey, kGreen}},
        {"window 1 frame, focused", 7, 3, {U'╔', kWhite, kBlue}},
        {"window 1 title", 7, 5, {U'S', kWhite, kBlue}},
        {"window 1 right edge", 8, 19, {U'║', kWhite, kBlue}},
        {"window 1 bottom corner", 22, 19, {U'╝', kWhite, kBlue}},
        {"window 2 frame", 7, 23, {U'╔', kGrey, kMagenta}},
        {"window 2 title", 7, 25, {U'V', kGrey, kMagenta}},
        {"window 2 bottom corner", 22, 74, {U'╝', kGrey, kMagenta}},
        {"list number", 8, 4, {U' ', kBlack, kGrey}},
        {"list number", 8, 5, {U'1', kBlack, kGrey}},
        {"selected name, its space", 8, 6, {U' ', kBlack, kGrey}},
        {"selected name", 8, 7, {U'K', kBlack, kGrey}},
        {"selected name, last byte (NUL)", 8, 18, {U' ', kBlack, kGrey}},
        {"other number", 9, 5, {U'2', kBlack, kGrey}},
        {"other name, its space", 9, 6, {U' ', kGrey, kBlue}},
        {"other name", 9, 7, {U'S', kGrey, kBlue}},
        {"offset, unfocused", kEdgeRow, 28, {U'0', kGrey, kMagenta}},
        {"edge beside the offset", kEdgeRow, 30, {U'═', kGrey, kMagenta}},
        {"cursor value, always white", kEdgeRow, 67, {U'3', kWhite, kMagenta}},
        {"cursor value's last cell", kEdgeRow, 72, {U' ', kWhite, kMagenta}},
        {"edge after the value", kEdgeRow, 73, {U'═', kGrey, kMagenta}},
    };
    // EXPECT rather than ASSERT, so one run lists all the cells that differ.
    for (const CellCase& c : cases) {
        EXPECT_EQ(session().cellAt(c.row, c.column), c.cell)
            << c.what << " at (" << c.row << ", " << c.column << ")";
    }

    // Each text is placed by its first column and counted in characters. The date line has 20 of
    // them from column 59, so its ║ lands on 78, the box's right edge. Row 21 is the list's 14th
    // row (8 + 13) and shows its number with no name, since the bank holds two sounds.
    const std::vector<std::tuple<int, int, std::string>> texts{
        {3, 4, " Wamblo:Vorticons "},  {3, 59, "    *Sep12 2005    ║"},
        {7, 3, "╔ Sound Box ════╗"},   {7, 23, "╔ Visualisation ═══"},
        {8, 4, " 1 KNOWNSOUND  "},     {9, 4, " 2 SECOND      "},
        {21, 4, "14             "},    {kEdgeRow, 23, "╚═   0 ═══"},
        {kEdgeRow, 64, "══ 30000 ═╝"}, {kStatusRow, 1, std::string(80, ' ')},
    };
    for (const auto& [row, column, text] : texts) {
        EXPECT_TRUE(showsText(session(), row, column, text));
    }
}

// The expected rows follow from 1200 values spread at 100 to a row, with 29400 on row 20: row = 20
// - (value - 29400) / 100. So 30000 gives 20 - 6 = 14 and 30500 gives 20 - 11 = 9. Values outside
// the range are drawn as v on row 21 or ^ on row 8.
TEST_F(MainScreen, EachSampleOfTheFirstSoundHasItsMarkerOnItsRow) {
    ASSERT_TRUE(open(knownBank()));

    // No background here, because the check below expects magenta behind every marker.
    struct Marker {
        char32_t ch;
        int row;
        int fg;
    };
    // The order is that of the samples, one column each from kGraphColumn. Seven samples and the
    // terminator make eight entries, so changing kKnownSamples means changing this table too.
    const std::vector<Marker> markers{
        {U'*', 14, kWhite},  // 30000, the cursor's sample: the middle of the range
        {U'*', 20, kGrey},   // 29400, the lowest value shown
        {U'*', 9, kGrey},    // 30500
        {U'v', 21, kGrey},   // 29000, below the range
        {U'^', 8, kGrey},    // 31000, above it
        {U'*', 20, kGrey},   // 29450: 19.5 goes to the even row
        {U'*', 18, kGrey},   // 29550: 18.5 goes to the even row
        {U'^', 8, kGrey},    // the terminator, 65535
    };
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const int column = kGraphColumn + static_cast<int>(i);
        const auto marker = markerIn(session(), column);
        // Has to be an ASSERT: the lines below dereference the marker, which an empty column
        // doesn't have.
        ASSERT_TRUE(marker.has_value()) << "column " << column << "\n" << session().dump();
        EXPECT_EQ(marker->first, markers[i].row) << "column " << column;
        EXPECT_EQ(marker->second, (Cell{markers[i].ch, markers[i].fg, kMagenta}))
            << "column " << column;
    }
    // Eight markers fill columns 24 to 31, so this covers 32 to 73, the rest of the graph's 50
    // columns.
    for (int column = kGraphColumn + static_cast<int>(markers.size());
         column < kGraphColumn + kGraphColumns; ++column) {
        EXPECT_FALSE(markerIn(session(), column).has_value())
            << "nothing past the terminator, column " << column;
    }
}

// Two Tabs make a full round. Frame colour shows where the focus is, white for the focused panel
// and grey for the other, and the Down key at the end proves that the keys went back with it.
TEST_F(MainScreen, TabMovesTheFocusToTheVisualisationAndBackAndTheFramesFollow) {
    ASSERT_TRUE(open(knownBank()));

    struct Step {
        int listFrame;
        int visualisationFrame;
    };
    // The list has the focus at the start, so the first Tab turns its frame grey and the second
    // turns it white again.
    const std::vector<Step> steps{{kGrey, kWhite}, {kWhite, kGrey}};
    // Counts from 1 so that the trace gives the number of Tabs pressed so far; the matching step
    // is therefore at tabs - 1.
    for (std::size_t tabs = 1; tabs <= steps.size(); ++tabs) {
        SCOPED_TRACE(::testing::Message() << tabs << " Tab(s)");
        ASSERT_TRUE(press(VTERM_KEY_TAB));
        const Step& step = steps[tabs - 1];
        // Each frame is sampled at a top corner, its title and a bottom corner, so a frame that is
        // only partly redrawn is caught.
        EXPECT_EQ(session().cellAt(7, 3), (Cell{U'╔', step.listFrame, kBlue}));
        EXPECT_EQ(session().cellAt(7, 5), (Cell{U'S', step.listFrame, kBlue}));
        EXPECT_EQ(session().cellAt(kEdgeRow, 3), (Cell{U'╚', step.listFrame, kBlue}));
        EXPECT_EQ(session().cellAt(7, 23), (Cell{U'╔', step.visualisationFrame, kMagenta}));
        EXPECT_EQ(session().cellAt(7, 25), (Cell{U'V', step.visualisationFrame, kMagenta}));
        EXPECT_EQ(session().cellAt(kEdgeRow, 74), (Cell{U'╝', step.visualisationFrame, kMagenta}));
        // The offset takes the frame's colour; the cursor value is white either way.
        EXPECT_EQ(session().cellAt(kEdgeRow, 28), (Cell{U'0', step.visualisationFrame, kMagenta}));
        EXPECT_EQ(session().cellAt(kEdgeRow, 67), (Cell{U'3', kWhite, kMagenta}));
        // Tab must leave the list's contents alone: sound 1 keeps its row and name at both steps.
        EXPECT_TRUE(showsText(session(), 8, kListColumn, " 1 KNOWNSOUND  "));
    }

    // The list has the keys again: Down selects the next sound instead of changing a value.
    ASSERT_TRUE(press(VTERM_KEY_DOWN));
    // The highlight is black on grey. It has to leave sound 1 on row 8 as well as appear on sound
    // 2 on row 9, so both names are checked.
    EXPECT_EQ(session().cellAt(8, 7), (Cell{U'K', kGrey, kBlue}));
    EXPECT_EQ(session().cellAt(9, 7), (Cell{U'S', kBlack, kGrey}));
    // The other panel follows the selection: its value changes from 30000 to the second sound's
    // first sample, right-aligned with a space after it in the 7 cells.
    EXPECT_TRUE(showsText(session(), kEdgeRow, kValueColumn, "  7000 "));

    EXPECT_EQ(quit(), 0) << session().dump();
}

}  // namespace
}  // namespace tonebank::e2e
