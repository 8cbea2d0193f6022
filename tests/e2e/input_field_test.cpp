// The input field that Insert opens in the visualisation's bottom edge, as the terminal shows it:
// its cells, the cursor, and what Enter and Escape leave behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_screen.h"

namespace tonebank::e2e {
namespace {

using testing::makeBankFile;

Bytes twoSamples() {
    return makeBankFile({{"FIELD", fileWords({30000, 29400})}});
}

// The field's five cells hold `text` and spaces, in light grey on magenta.
void expectField(const Session& session, const std::string& text) {
    std::string shown = text;
    shown.resize(5, ' ');
    EXPECT_TRUE(showsText(session, kEdgeRow, kFieldColumn, shown));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(session.cellAt(kEdgeRow, kFieldColumn + i),
                  (Cell{static_cast<char32_t>(shown[i]), kGrey, kMagenta}))
            << "column " << kFieldColumn + i;
    }
}

using InputField = MainScreenTest;

TEST_F(InputField, InsertOpensTheFieldWithAThinCursorAndEscapeLeavesTheTypedTextOnScreen) {
    ASSERT_TRUE(open(twoSamples()));
    ASSERT_TRUE(press(VTERM_KEY_TAB));
    EXPECT_FALSE(session().cursorVisible()) << "no cursor outside the field";

    ASSERT_TRUE(press(VTERM_KEY_INS));
    expectField(session(), "");
    EXPECT_TRUE(session().cursorVisible());
    EXPECT_EQ(session().cursor(), std::pair(kEdgeRow, kFieldColumn));
    EXPECT_EQ(session().cursorShape(), CursorShape::underline) << "insert mode";
    // The cells around the field are the value's, as they were.
    EXPECT_EQ(session().cellAt(kEdgeRow, kValueColumn), (Cell{U' ', kWhite, kMagenta}));
    EXPECT_EQ(session().cellAt(kEdgeRow, kValueColumn + 6), (Cell{U' ', kWhite, kMagenta}));

    ASSERT_TRUE(type("77"));
    expectField(session(), "77");
    EXPECT_EQ(session().cursor(), std::pair(kEdgeRow, kFieldColumn + 2));
    ASSERT_TRUE(press(VTERM_KEY_INS));
    EXPECT_EQ(session().cursorShape(), CursorShape::block) << "overwrite mode";
    ASSERT_TRUE(press(VTERM_KEY_INS));
    EXPECT_EQ(session().cursorShape(), CursorShape::underline) << "insert mode again";

    session().sendEscape();
    ASSERT_TRUE(session().waitForIdle());
    expectField(session(), "77");
    EXPECT_FALSE(session().cursorVisible());

    // Nothing was stored: the next redraw shows the sample as it was.
    ASSERT_TRUE(press(VTERM_KEY_RIGHT));
    ASSERT_TRUE(press(VTERM_KEY_LEFT));
    EXPECT_TRUE(showsText(session(), kEdgeRow, kValueColumn, " 30000 "));
    EXPECT_EQ(quit(), 0) << session().dump();
}

TEST_F(InputField, ANumberOutOfRangeKeepsTheFieldOpenAndOneInRangeIsStoredOnEnter) {
    ASSERT_TRUE(open(twoSamples()));
    ASSERT_TRUE(press(VTERM_KEY_TAB));
    ASSERT_TRUE(press(VTERM_KEY_INS));
    ASSERT_TRUE(type("65536"));
    EXPECT_EQ(session().cursor(), std::pair(kEdgeRow, kFieldColumn + 5))
        << "just right of a full field";

    ASSERT_TRUE(press(VTERM_KEY_ENTER));
    expectField(session(), "65536");
    EXPECT_TRUE(session().cursorVisible()) << "the field opens again with its text";

    ASSERT_TRUE(press(VTERM_KEY_BACKSPACE));
    expectField(session(), "6553");
    ASSERT_TRUE(press(VTERM_KEY_ENTER));
    EXPECT_FALSE(session().cursorVisible());
    EXPECT_TRUE(showsText(session(), kEdgeRow, kValueColumn, "  6553 "));
    EXPECT_EQ(session().cellAt(kEdgeRow, kValueColumn + 2), (Cell{U'6', kWhite, kMagenta}));
    const auto marker = markerIn(session(), kGraphColumn);
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(*marker, std::pair(14, Cell{U'*', kWhite, kMagenta})) << "the graph follows";
    EXPECT_EQ(quit(), 0) << session().dump();
}

}  // namespace
}  // namespace tonebank::e2e
