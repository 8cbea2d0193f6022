// The title screen as the terminal shows it, cell by cell, and the key that ends it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "main_screen.h"
#include "screen/pictures.h"

namespace tonebank::e2e {
namespace {

using screen::PictureColours;

// These two rows carry the double lines; the title and the credit stand on rows 19 and 20 between
// them.
constexpr int kBandTop = 18;
constexpr int kBandBottom = 21;
constexpr int kLightCyan = 11;
constexpr std::string_view kTitle = "Sound Editor for Wamblo:Vorticons";
constexpr std::string_view kCredit = "Made for modders in 2005";

struct Painted {
    Cell cell;
    std::size_t picture;  // which one painted it last
};

// What each picture shows in the cells it paints, the later pictures over the earlier ones. A
// picture of the first kind sets only the foreground, so its cells keep the band's red behind.
std::map<std::pair<int, int>, Painted> pictureCells() {
    // The key is the row and column on the screen, both counted from 1, as cellAt takes them.
    std::map<std::pair<int, int>, Painted> cells;
    for (std::size_t p = 0; p < screen::kTitlePictures.size(); ++p) {
        const screen::Picture& picture = screen::kTitlePictures[p];
        for (int r = 0; r < picture.rows; ++r) {
            for (int c = 0; c < picture.columns; ++c) {
                const int v = picture.at(r, c);
                // A transparent cell adds no entry, so an earlier picture, or the band or fill, is
                // still expected there.
                if (v == screen::kTransparent) continue;
                // When one value sets both colours, the background takes its low three bits: 11
                // gives light cyan on 11 & 7 = 3.
                const int bg = picture.colours == PictureColours::foreground ? kRed
                               : picture.colours == PictureColours::foregroundAndBackground
                                   ? v & 7
                                   : kBlack;
                const char32_t ch = picture.character == 219 ? U'█' : U'▒';
                // Assignment replaces the entry of an earlier picture, cell and index together, so
                // each entry names the picture that is really seen there.
                cells[{picture.top + r, picture.left + c}] = {Cell{ch, v, bg}, p};
            }
        }
    }
    return cells;
}

// Collects the cells that differ, so a wrong picture fails with a short list.
class Mismatches {
  public:
    void check(const Session& session, int row, int column, const Cell& expected,
               bool foregroundCounts = true) {
        Cell shown = session.cellAt(row, column);
        // Taking over the expected foreground makes that part of the comparison pass, while the
        // character and background still count.
        if (!foregroundCounts) shown.fg = expected.fg;
        if (shown == expected) return;
        // Each mismatch is counted but only the first ten are written: 25 wrong cells give a count
        // of 25 and ten lines.
        if (++count_ <= 10) {
            out_ << "(" << row << ", " << column << ") shows " << ::testing::PrintToString(shown)
                 << ", not " << ::testing::PrintToString(expected) << "\n";
        }
    }
    int count() const { return count_; }
    std::string text() const { return out_.str(); }

  private:
    int count_ = 0;
    std::ostringstream out_;
};

using TitleScreen = TonebankE2eTest;

TEST_F(TitleScreen, ShowsTheFillTheBandItsTextsAndThePicturesOverThem) {
    Session& s = start();
    ASSERT_TRUE(s.waitForIdle()) << "the title screen waits for a key";

    const auto pictures = pictureCells();
    // The title's 33 characters take columns 18 to 50 of row 19, and the credit's 24 take columns
    // 21 to 44 of row 20.
    const auto inText = [](int row, int column) {
        return (row == 19 && column >= 18 && column < 18 + static_cast<int>(kTitle.size())) ||
               (row == 20 && column >= 21 && column < 21 + static_cast<int>(kCredit.size()));
    };
    Mismatches mismatches;
    for (int row = 1; row <= 24; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            // Pictures are looked up first because they lie over the band and the fill.
            if (auto painted = pictures.find({row, column}); painted != pictures.end()) {
                EXPECT_FALSE(inText(row, column))
                    << "a picture covers the text at (" << row << ", " << column << ")";
                mismatches.check(s, row, column, painted->second.cell);
            } else if (row == kBandTop || row == kBandBottom) {
                mismatches.check(s, row, column, Cell{U'═', kWhite, kRed});
            } else if (row == 19 || row == 20) {
                // inText also guards the index: column 18 reads character 0 of the title, and a
                // column further left would fall before its start.
                const char32_t ch = row == 19 && inText(row, column) ? kTitle[column - 18]
                                    : inText(row, column)            ? kCredit[column - 21]
                                                                     : U' ';
                // A blank shows no foreground, so its colour is compared only where there is a
                // letter.
                mismatches.check(s, row, column, Cell{ch, kWhite, kRed}, ch != U' ');
            } else {
                // The fill keeps whatever background stood there: only the block counts.
                Cell fill = s.cellAt(row, column);
                // Starting from the cell as shown and replacing only character and foreground lets
                // whatever background it has match itself.
                fill.ch = U'█';
                fill.fg = kLightCyan;
                mismatches.check(s, row, column, fill);
            }
        }
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.text() << s.dump();
    EXPECT_TRUE(showsText(s, kStatusRow, 1, std::string(kColumns, ' '))) << "row 25 untouched";

    // Each of the three is seen, in its own way of colouring.
    std::vector<int> shown(screen::kTitlePictures.size(), 0);
    // Only the topmost picture of a cell is counted, so one wholly covered by later pictures would
    // stay at 0 and fail.
    for (const auto& entry : pictures) ++shown[entry.second.picture];
    for (std::size_t p = 0; p < shown.size(); ++p) EXPECT_GT(shown[p], 0) << "picture " << p + 1;
}

TEST_F(TitleScreen, AnyKeyEndsItAndNothingOfTheKeyReachesTheMainScreen) {
    struct Case {
        const char* name;
        std::function<void(Session&)> press;
    };
    const std::vector<Case> cases{
        {"a letter", [](Session& s) { s.sendText("x"); }},
        {"Tab, which would move the focus", [](Session& s) { s.sendKey(VTERM_KEY_TAB); }},
        {"Down, which would select sound 2", [](Session& s) { s.sendKey(VTERM_KEY_DOWN); }},
        {"F1", [](Session& s) { s.sendKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second sound gives a leaked Down somewhere to go; with one sound named, the move
        // would be harder to tell.
        writeBank(testing::makeBankFile({{"FIRST", fileWords({30000})}, {"SECOND", {}}}));
        Session& s = start();
        ASSERT_TRUE(s.waitForIdle());
        c.press(s);
        // This wait lets the main screen finish and gives a leftover key time to act before the
        // cells are read.
        ASSERT_TRUE(s.waitForIdle());

        EXPECT_EQ(s.cellAt(1, 1), (Cell{U'░', kWhite, kGreen})) << s.dump();
        EXPECT_EQ(s.cellAt(7, 3), (Cell{U'╔', kWhite, kBlue})) << "the list keeps the focus";
        // The selected row is black on grey and the other grey on blue. A Down that got through
        // would swap the colours of rows 8 and 9.
        EXPECT_EQ(s.cellAt(8, 7), (Cell{U'F', kBlack, kGrey})) << "sound 1 stays selected";
        EXPECT_EQ(s.cellAt(9, 7), (Cell{U'S', kGrey, kBlue}));
        s.sendEscape();
        EXPECT_EQ(s.waitForExit(), 0) << s.dump();
    }
}

}  // namespace
}  // namespace tonebank::e2e
