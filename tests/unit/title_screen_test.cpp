/*
 * Runs the title screen against a scripted host and checks the picture it leaves, its cursor and
 * colours, and the one key it consumes. TitleRun does the work in its constructor: it queues the
 * keys, optionally draws something beforehand, and shows the title until the first key ends it.
 * The tests then inspect the screen or the keys still queued. The expected cells are composed
 * separately, layer by layer, from the picture data and placements written out here.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "screen/pictures.h"
#include "screen/screens.h"

namespace tonebank::screen {
namespace {

using console::Cell;
using console::KeyText;

// 33 characters long, so from column 18 it ends in column 50.
constexpr std::string_view kTitle = "Sound Editor for Wamblo:Vorticons";

// A console with the title screen drawn; `title` is the key that ends it, `after` what follows.
struct TitleRun {
    // Must stay declared before console: members are built in declaration order, and console is
    // constructed from a reference to this host.
    console::ScriptedHost host;
    console::Console console{host};

    // At least one key must be given, because showTitleScreen waits for one before the constructor
    // can finish. Any keys after it stay queued for the test to read.
    explicit TitleRun(std::deque<KeyText> keys,
                      const std::function<void(TextScreen&)>& before = nullptr)
        : host(std::move(keys)) {
        // Draws on the same screen the title will use, so leftover cells, colours and a pending
        // wrap are all in place when it starts.
        if (before) before(console.screen());
        showTitleScreen(console);
    }
    const TextScreen& screen() const { return console.screen(); }
};

// A full block shows only its foreground, so two of them look alike whatever their backgrounds.
Cell looks(Cell cell) {
    if (cell.ch == 219) cell.bg = 0;
    return cell;
}

// Rows 1 to 24 as the layers of the title screen leave them: the fill, the band, the two texts
// and the three pictures in order, every transparent cell letting the one below show.
std::array<std::array<Cell, 80>, 24> expectedTitleRows() {
    std::array<std::array<Cell, 80>, 24> rows;
    for (auto& row : rows) row.fill(Cell{219, 11, 0, false});
    for (int c = 1; c <= 80; ++c) {
        // The array counts from 0 and the screen from 1, so indexes 17 to 20 are screen rows 18 to
        // 21.
        rows[17][c - 1] = Cell{205, 15, 4, false};
        rows[18][c - 1] = Cell{' ', 15, 4, false};
        rows[19][c - 1] = Cell{' ', 15, 4, false};
        rows[20][c - 1] = Cell{205, 15, 4, false};
    }
    // Index 17 is column 18. Only the character changes, so the band's white on red remains.
    for (std::size_t i = 0; i < kTitle.size(); ++i)
        rows[18][17 + i].ch = static_cast<std::uint8_t>(kTitle[i]);
    // Position, character and background are written out here instead of being taken from the
    // Picture fields, so a wrong field in the picture data shows up as a difference. For the
    // second picture the background is the low three bits of the colour: 12 gives 4 and 9 gives 1.
    // Character 177 lets both colours show, so that background matters.
    const struct {
        int top, left;
        std::uint8_t ch;
        std::function<std::uint8_t(std::uint8_t)> background;
    } placement[] = {
        {1, 1, 219, [](std::uint8_t) { return std::uint8_t{4}; }},  // the band's red, unchanged
        {2, 17, 177, [](std::uint8_t v) { return static_cast<std::uint8_t>(v & 7); }},
        {6, 73, 219, [](std::uint8_t) { return std::uint8_t{0}; }},
    };
    for (std::size_t p = 0; p < kTitlePictures.size(); ++p) {
        const Picture& picture = kTitlePictures[p];
        for (int r = 0; r < picture.rows; ++r) {
            for (int c = 0; c < picture.columns; ++c) {
                const std::uint8_t v = picture.at(r, c);
                // A transparent cell writes nothing, so whatever the earlier layers put there
                // stays visible. Picture order matters for the same reason.
                if (v == kTransparent) continue;
                // Both top and left count from 1, hence the - 1: the first picture's 24 rows from
                // top 1 fill indexes 0 to 23.
                rows[placement[p].top + r - 1][placement[p].left + c - 1] =
                    Cell{placement[p].ch, v, placement[p].background(v), false};
            }
        }
    }
    return rows;
}

struct Before {
    const char* name;
    std::function<void(TextScreen&)> draw;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const Before& before, std::ostream* os) {
    *os << before.name;
}

class TitleScreenOver : public ::testing::TestWithParam<Before> {};

TEST_P(TitleScreenOver, RowsOneTo24ShowFillBandTextsAndPicturesAndRow25IsKept) {
    // A second screen gets the same preparation but no title, and serves as the reference for row
    // 25.
    TextScreen before;
    GetParam().draw(before);
    TitleRun run({console::ordinaryKey(' ')}, GetParam().draw);

    const auto expected = expectedTitleRows();
    // The credit's characters are read back from the screen itself, so this test checks its
    // colours and surroundings but not its wording. Offset 20 is column 21, and 24 characters
    // reach column 44.
    const std::string credit = run.screen().rowText(20).substr(20, 24);
    for (int r = 1; r <= 24; ++r) {
        for (int c = 1; c <= 80; ++c) {
            Cell want = expected[r - 1][c - 1];
            if (r == 20 && c >= 21 && c <= 44) want.ch = static_cast<std::uint8_t>(credit[c - 21]);
            EXPECT_EQ(looks(run.screen().cell(r, c)), looks(want)) << "at " << r << "," << c;
        }
    }
    for (int c = 1; c <= 80; ++c)
        EXPECT_EQ(run.screen().cell(25, c), before.cell(25, c)) << "row 25, column " << c;
}

INSTANTIATE_TEST_SUITE_P(Screens, TitleScreenOver,
                         ::testing::Values(Before{"Fresh", [](TextScreen&) {}},
                                           Before{"FullAndCursorOnRow25",
                                                  [](TextScreen& s) {
                                                      s.setColors(14, 5);
                                                      // Each write leaves a wrap pending that the next
                                                      // moveTo cancels, so filling all 25 rows scrolls
                                                      // nothing.
                                                      for (int r = 1; r <= 25; ++r) {
                                                          s.moveTo(r, 1);
                                                          s.write(std::string(80, 'Z'));
                                                      }
                                                      // The cursor stays on row 25 with a wrap
                                                      // pending.
                                                  }},
                                           Before{"BlinkingColoursAndAWrapPending",
                                                  [](TextScreen& s) {
                                                      // 31 is blinking white, 16 + 15, and background 15
                                                      // becomes 7. None of this may leak into the title,
                                                      // whose expected cells do not blink.
                                                      s.setColors(31, 15);
                                                      s.moveTo(12, 70);
                                                      // Eleven characters from column 70 end exactly in
                                                      // column 80, which leaves the wrap pending when the
                                                      // title starts.
                                                      s.write(std::string(11, 'w'));
                                                  }}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TitleScreen, TitleAndCreditAreWhiteOnRedInTheBand) {
    TitleRun run({console::ordinaryKey(' ')});
    EXPECT_EQ(run.screen().rowText(19).substr(17, 33), kTitle);
    const std::string credit = run.screen().rowText(20).substr(20, 24);
    EXPECT_NE(credit.front(), ' ');  // 24 characters of text, from column 21 to 44
    EXPECT_NE(credit.back(), ' ');
    for (int c = 18; c <= 50; ++c) {
        EXPECT_EQ(run.screen().cell(19, c).fg, 15) << c;
        EXPECT_EQ(run.screen().cell(19, c).bg, 4) << c;
    }
    for (int c = 21; c <= 44; ++c) {
        EXPECT_EQ(run.screen().cell(20, c).fg, 15) << c;
        EXPECT_EQ(run.screen().cell(20, c).bg, 4) << c;
    }
}

// The second picture covers rows 2 to 21 and columns 17 to 72, so it lies across both texts and
// must be transparent there. The other two stay outside the text columns, ending at column 17 and
// starting at column 73.
TEST(TitleScreen, NoPictureCoversTheTexts) {
    for (std::size_t p = 0; p < kTitlePictures.size(); ++p) {
        const Picture& picture = kTitlePictures[p];
        for (int r = 0; r < picture.rows; ++r) {
            for (int c = 0; c < picture.columns; ++c) {
                const int row = r + picture.top, column = c + picture.left;
                const bool underTitle = row == 19 && column >= 18 && column <= 50;
                const bool underCredit = row == 20 && column >= 21 && column <= 44;
                if (underTitle || underCredit) {
                    EXPECT_EQ(picture.at(r, c), kTransparent)
                        << "picture " << p + 1 << " over the text at " << row << "," << column;
                }
            }
        }
    }
}

struct PictureRules {
    int rows, columns, top, left;
    std::uint8_t ch;
    std::set<int> colours;  // besides the transparent 11
};

TEST(TitleScreen, PicturesHaveTheirSizePlaceCharacterAndColours) {
    const std::array<PictureRules, 3> allRules{{
        {24, 17, 1, 1, 219, {0, 2, 10, 15}},
        {20, 56, 2, 17, 177, {0, 4, 9, 12}},
        {14, 8, 6, 73, 219, {14}},
    }};
    for (std::size_t p = 0; p < allRules.size(); ++p) {
        SCOPED_TRACE("picture " + std::to_string(p + 1));
        const Picture& picture = kTitlePictures[p];
        const PictureRules& rules = allRules[p];
        EXPECT_EQ(picture.rows, rules.rows);
        EXPECT_EQ(picture.columns, rules.columns);
        EXPECT_EQ(picture.top, rules.top);
        EXPECT_EQ(picture.left, rules.left);
        EXPECT_EQ(picture.character, rules.ch);
        // The cell count must be rows times columns, for example 24 x 17 = 408.
        ASSERT_EQ(picture.cells.size(), static_cast<std::size_t>(rules.rows * rules.columns));
        std::set<int> used;
        for (std::uint8_t v : picture.cells) {
            if (v != kTransparent) used.insert(v);
        }
        // Without this, a picture made entirely of transparent cells would pass the colour check,
        // since that loop would have nothing to test.
        EXPECT_FALSE(used.empty());
        for (int v : used) EXPECT_TRUE(rules.colours.count(v)) << "colour " << v;
    }
}

TEST(TitleScreen, EndsOnPicture3sLastCellInLightCyanOnBlack) {
    TitleRun run({console::ordinaryKey(' ')});
    const Picture& last = kTitlePictures[2];
    // Whether the last cell is drawn decides the final column, so the expectation is taken from
    // the picture data.
    const bool lastDrawn = last.at(last.rows - 1, last.columns - 1) != kTransparent;
    // Picture 3 starts in row 6 and has 14 rows, so it ends in row 19. Its 8 columns from 73 end
    // in column 80.
    EXPECT_EQ(run.screen().row(), 19);
    EXPECT_EQ(run.screen().column(), lastDrawn ? 81 : 80);  // just past it when it was drawn
    // A drawn cell of picture 3 has foreground 14, so 11 cannot be left over from drawing one.
    EXPECT_EQ(run.screen().foreground(), 11);
    EXPECT_EQ(run.screen().background(), 0);
}

TEST(TitleScreen, IsShownBeforeTheKeyIsAwaited) {
    TitleRun run({console::ordinaryKey(' ')});
    EXPECT_GE(run.host.presentCount(), 1);
}

struct TitleKey {
    const char* name;
    KeyText key;
};
void PrintTo(const TitleKey& key, std::ostream* os) {
    *os << key.name;
}

class TitleScreenKey : public ::testing::TestWithParam<TitleKey> {};

TEST_P(TitleScreenKey, IsConsumedWholeAndTheNextReadGetsTheKeyAfterIt) {
    const KeyText next = console::extendedKey(console::scan::kDown);
    const KeyText later = console::ordinaryKey('q');
    // The title must take the first key alone, leaving the other two in order. An extended title
    // key carries a scan code as well, which has to go with it.
    TitleRun run({GetParam().key, next, later});
    EXPECT_EQ(run.host.pending(), 2u);  // one key read, no more
    // The two leftovers are read through different calls, first polling and then waiting, so both
    // are seen to continue from the same queue.
    EXPECT_EQ(run.console.pollKey(), next);
    EXPECT_EQ(run.console.waitKey(), later);  // no scan code of the title key left over
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TitleScreenKey,
    ::testing::Values(TitleKey{"Letter", console::ordinaryKey('a')},
                      TitleKey{"Enter", console::ordinaryKey(console::kEnter)},
                      TitleKey{"Escape", console::ordinaryKey(console::kEscape)},
                      TitleKey{"Up", console::extendedKey(console::scan::kUp)},
                      TitleKey{"F1", console::extendedKey(console::scan::kF1)},
                      TitleKey{"F12", console::extendedKey(console::scan::kF12)}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tonebank::screen
