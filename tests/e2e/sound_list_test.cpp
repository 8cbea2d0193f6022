// Walking the sound list with Up and Down through all 63 sounds, the list scrolling at its ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_screen.h"

namespace tonebank::e2e {
namespace {

using testing::FixtureSound;
using testing::makeBankFile;

// Sound k is named "SOUNDkk" and its one sample is 1000 + k, so the visualisation tells which
// sound is selected.
Bytes numberedBank() {
    std::vector<FixtureSound> sounds;
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        std::string name = "SOUND" + std::string(k < 10 ? "0" : "") + std::to_string(k);
        sounds.push_back({name, fileWords({static_cast<std::uint16_t>(1000 + k)})});
    }
    return makeBankFile(sounds);
}

// The list shows sounds `top` to `top` + 13 with `selected` highlighted, and the visualisation
// shows the selected sound's sample.
void expectList(const Session& session, int top, int selected) {
    for (int i = 0; i < kListRows; ++i) {
        const int row = 8 + i;
        const int n = top + i;
        const std::string number = (n < 10 ? " " : "") + std::to_string(n);
        const std::string name = "SOUND" + std::string(n < 10 ? "0" : "") + std::to_string(n);
        EXPECT_TRUE(showsText(session, row, kListColumn, number + " " + name + "     "));
        const Cell nameCell = session.cellAt(row, kListColumn + 3);
        if (n == selected) {
            EXPECT_EQ(nameCell, (Cell{U'S', kBlack, kGrey})) << "sound " << n << " is selected";
        } else {
            EXPECT_EQ(nameCell, (Cell{U'S', kGrey, kBlue})) << "sound " << n << " is not";
        }
    }
    EXPECT_TRUE(
        showsText(session, kEdgeRow, kValueColumn, "  " + std::to_string(1000 + selected) + " "));
}

struct Stop {
    int presses;  // counted from the start of the walk
    int top;
    int selected;
};

using SoundList = MainScreenTest;

TEST_F(SoundList, DownWalksToTheLastSoundScrollingOneRowAtATimeAndThenStops) {
    ASSERT_TRUE(open(numberedBank()));
    const std::vector<Stop> stops{
        {0, 1, 1},
        {13, 1, 14},   // the last row, no scrolling yet
        {14, 2, 15},   // one step past it scrolls by one
        {62, 50, 63},  // the end: 50 to 63, the last sound on row 21
    };
    int pressed = 0;
    for (const Stop& stop : stops) {
        SCOPED_TRACE(::testing::Message() << stop.presses << " x Down");
        ASSERT_TRUE(press(VTERM_KEY_DOWN, stop.presses - pressed));
        pressed = stop.presses;
        expectList(session(), stop.top, stop.selected);
    }

    const std::vector<Cell> atTheEnd = screenCells(session());
    ASSERT_TRUE(press(VTERM_KEY_DOWN));
    EXPECT_TRUE(screenCells(session()) == atTheEnd) << "Down on the last sound changes nothing\n"
                                                    << session().dump();
}

TEST_F(SoundList, UpWalksBackToTheFirstSoundScrollingOneRowAtATimeAndThenStops) {
    ASSERT_TRUE(open(numberedBank()));
    ASSERT_TRUE(press(VTERM_KEY_DOWN, 62));
    const std::vector<Stop> stops{
        {1, 50, 62},
        {13, 50, 50},  // the first row, no scrolling yet
        {14, 49, 49},  // one step past it scrolls back by one
        {62, 1, 1},
    };
    int pressed = 0;
    for (const Stop& stop : stops) {
        SCOPED_TRACE(::testing::Message() << stop.presses << " x Up");
        ASSERT_TRUE(press(VTERM_KEY_UP, stop.presses - pressed));
        pressed = stop.presses;
        expectList(session(), stop.top, stop.selected);
    }

    const std::vector<Cell> atTheStart = screenCells(session());
    ASSERT_TRUE(press(VTERM_KEY_UP));
    EXPECT_TRUE(screenCells(session()) == atTheStart) << "Up on the first sound changes nothing\n"
                                                      << session().dump();
    EXPECT_EQ(quit(), 0) << session().dump();
}

}  // namespace
}  // namespace tonebank::e2e
