// Window frames, the sound list and the refresh that draws the flagged windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screens.h"

namespace tonebank::screen {
namespace {

using console::TextScreen;

// Covers the whole screen with dots in colour 2 on 0, so a test sees which cells a drawing left.
void fillWithDots(TextScreen& s) {
    s.setColors(2, 0);
    for (int row = 1; row <= console::kRows; ++row) {
        s.moveTo(row, 1);
        s.write(std::string(console::kColumns, '.'));
    }
}

// Columns `from` to `to` of `row` as CP437 bytes.
std::string cells(const TextScreen& s, int row, int from, int to) {
    return s.rowText(row).substr(from - 1, to - from + 1);
}

void expectColours(const TextScreen& s, int row, int from, int to, int fg, int bg) {
    for (int column = from; column <= to; ++column) {
        EXPECT_EQ(s.cell(row, column).fg, fg) << "row " << row << " column " << column;
        EXPECT_EQ(s.cell(row, column).bg, bg) << "row " << row << " column " << column;
    }
}

soundbank::SoundEntry named(const std::string& bytes) {
    soundbank::SoundEntry entry;
    for (std::size_t i = 0; i < bytes.size() && i < entry.name.size(); ++i) {
        entry.name[i] = static_cast<std::uint8_t>(bytes[i]);
    }
    return entry;
}

// A bank whose sound n is named "SOUNDn" with NUL bytes after it.
SoundBank numberedBank() {
    SoundBank bank;
    for (int n = 1; n <= soundbank::kSoundCount; ++n) {
        bank.sound(n).entry = named("SOUND" + std::to_string(n));
    }
    return bank;
}

std::string padded(const std::string& text) {
    return text + std::string(12 - text.size(), '\0');
}

struct SmallFrameCase {
    const char* title;
    bool focused;
    const char* topEdge;  // CP437 bytes
    int colour;
};

TEST(Frame, SmallWindowHasCornersTitleSidesAndLeavesTheInterior) {
    const SmallFrameCase cases[] = {
        {"ab", false, "\xC9 ab \xBB", 7},  // a title of width - 4: no horizontal bar at all
        {"ab", true, "\xC9 ab \xBB", 15},
        {"a", true, "\xC9 a \xCD\xBB", 15},
        {"", false, "\xC9  \xCD\xCD\xBB", 7},
    };
    for (const SmallFrameCase& c : cases) {
        SCOPED_TRACE(c.title);
        TextScreen s;
        fillWithDots(s);
        const Window window{2, 3, 6, 3, 12, 0, 0, c.title};
        drawFrame(s, window, c.focused);

        EXPECT_EQ(cells(s, 3, 1, 8), std::string(".") + c.topEdge + ".");
        EXPECT_EQ(cells(s, 4, 1, 8), ".\xBA....\xBA.");
        EXPECT_EQ(cells(s, 5, 1, 8), ".\xBA....\xBA.");
        EXPECT_EQ(cells(s, 6, 1, 8), ".\xC8\xCD\xCD\xCD\xCD\xBC.");
        EXPECT_EQ(cells(s, 7, 1, 8), "........");
        for (int row = 3; row <= 6; ++row) {
            expectColours(s, row, 2, 2, c.colour, 4);  // background 12 shows as 4
            expectColours(s, row, 7, 7, c.colour, 4);
            expectColours(s, row, 3, 6, row == 3 || row == 6 ? c.colour : 2,
                          row == 3 || row == 6 ? 4 : 0);
        }
    }
}

TEST(Frame, StartUpWindowsSpanTheirColumnsAndRows) {
    TextScreen s;
    fillWithDots(s);
    const WindowTable windows = initialWindows();
    drawFrame(s, windows[kSoundList], true);
    drawFrame(s, windows[kVisualisation], false);

    EXPECT_EQ(cells(s, 7, 2, 20), ".\xC9 Sound Box \xCD\xCD\xCD\xCD\xBB.");
    EXPECT_EQ(cells(s, 7, 22, 75), ".\xC9 Visualisation " + std::string(35, '\xCD') + "\xBB.");
    for (int row = 8; row <= 21; ++row) {
        EXPECT_EQ(cells(s, row, 3, 3), "\xBA");
        EXPECT_EQ(cells(s, row, 19, 19), "\xBA");
        EXPECT_EQ(cells(s, row, 23, 23), "\xBA");
        EXPECT_EQ(cells(s, row, 74, 74), "\xBA");
        EXPECT_EQ(cells(s, row, 20, 22), "...");
    }
    EXPECT_EQ(cells(s, 22, 3, 19), "\xC8" + std::string(15, '\xCD') + "\xBC");
    EXPECT_EQ(cells(s, 22, 23, 74), "\xC8" + std::string(50, '\xCD') + "\xBC");
    EXPECT_EQ(cells(s, 6, 1, 80), std::string(80, '.'));
    EXPECT_EQ(cells(s, 23, 1, 80), std::string(80, '.'));
    expectColours(s, 7, 3, 19, 15, 1);   // focused, on fill colour 9
    expectColours(s, 22, 23, 74, 7, 5);  // not focused, on fill colour 13
}

TEST(SoundList, RowsHaveNumberThenNameWithTheSelectionHighlightedFromTheSpace) {
    TextScreen s;
    fillWithDots(s);
    SoundBank bank = numberedBank();
    bank.sound(12).entry = named("TWELVE CHARS");
    PanelView state;
    state.selectedSound = 3;
    const Window list = initialWindows()[kSoundList];
    drawSoundList(s, list, state, bank);

    EXPECT_EQ(cells(s, 8, 3, 19), ". 1 " + padded("SOUND1") + ".");
    EXPECT_EQ(cells(s, 10, 4, 18), " 3 " + padded("SOUND3"));
    EXPECT_EQ(cells(s, 19, 4, 18), "12 TWELVE CHARS");
    EXPECT_EQ(cells(s, 21, 4, 18), "14 " + padded("SOUND14"));
    EXPECT_EQ(cells(s, 7, 1, 80), std::string(80, '.'));
    EXPECT_EQ(cells(s, 22, 1, 80), std::string(80, '.'));

    for (int row = 8; row <= 21; ++row) {
        SCOPED_TRACE(row);
        expectColours(s, row, 4, 5, 0, 7);
        if (row == 10) {
            expectColours(s, row, 6, 18, 0, 7);
        } else {
            expectColours(s, row, 6, 18, 7, 1);
        }
    }
    // Unused name bytes are NUL: empty cells, still part of the row.
    EXPECT_EQ(s.cell(8, 18).ch, 0);
}

TEST(SoundList, ScrolledToFiftyShowsSoundsFiftyToSixtyThree) {
    TextScreen s;
    const SoundBank bank = numberedBank();
    PanelView state;
    state.selectedSound = 63;
    Window list = initialWindows()[kSoundList];
    list.scrollTop = 50;
    drawSoundList(s, list, state, bank);

    for (int row = 8; row <= 21; ++row) {
        const int n = 42 + row;
        EXPECT_EQ(cells(s, row, 4, 18),
                  std::to_string(n) + " " + padded("SOUND" + std::to_string(n)));
    }
    expectColours(s, 21, 6, 18, 0, 7);
    expectColours(s, 20, 6, 18, 7, 1);
}

TEST(SoundList, ControlBytesInANameShowAsGlyphsAndKeepTheRowInPlace) {
    TextScreen s;
    fillWithDots(s);
    SoundBank bank = numberedBank();
    bank.sound(2).entry = named(std::string("\x0D\x0A\x09X\x07\x1E", 6) + "abcdef");
    PanelView state;
    drawSoundList(s, initialWindows()[kSoundList], state, bank);

    EXPECT_EQ(cells(s, 9, 3, 19), std::string(". 2 \x0D\x0A\x09X\x07\x1E", 10) + "abcdef.");
    EXPECT_EQ(cells(s, 10, 4, 18), " 3 " + padded("SOUND3"));
}

// The number and the name come from formatUsing, so they wrap at the row's end character by
// character instead of starting on the next row as a long write would.
TEST(SoundList, NameAtTheRightEdgeWrapsOntoTheNextRow) {
    TextScreen s;
    fillWithDots(s);
    SoundBank bank = numberedBank();
    bank.sound(1).entry = named("ABCDEFGHIJKL");
    PanelView state;
    const Window narrow{71, 2, 10, 2, 9, 0, 1, "x"};  // columns 71 to 80, one list row
    drawSoundList(s, narrow, state, bank);

    EXPECT_EQ(cells(s, 3, 71, 80), ". 1 ABCDEF");
    EXPECT_EQ(cells(s, 4, 1, 7), "GHIJKL.");
}

// A screen after a refresh with both windows flagged and the sound list focused.
struct RefreshedScreen {
    TextScreen screen;
    WindowTable windows = initialWindows();
    PanelView state;
    SoundBank bank = numberedBank();

    RefreshedScreen() { refreshWindows(screen, windows, state, bank); }
};

TEST(RefreshWindows, FocusedFrameIsWhiteAndTheOtherGreyEachOnItsFill) {
    RefreshedScreen r;
    r.state.focus = kVisualisation;
    r.windows[kSoundList].redraw = 1;
    r.windows[kVisualisation].redraw = 1;
    refreshWindows(r.screen, r.windows, r.state, r.bank);

    expectColours(r.screen, 7, 3, 19, 7, 1);
    expectColours(r.screen, 7, 23, 74, 15, 5);
    expectColours(r.screen, 15, 74, 74, 15, 5);
    // The frames come before the contents: the scroll offset stands over the bottom edge.
    EXPECT_EQ(cells(r.screen, 22, 24, 30), "\xCD   0 \xCD");
    EXPECT_EQ(r.windows[kSoundList].redraw, 0);
    EXPECT_EQ(r.windows[kVisualisation].redraw, 0);
}

TEST(RefreshWindows, OnlyFlaggedWindowsAreDrawn) {
    RefreshedScreen r;
    std::vector<console::Cell> listBefore;
    for (int row = 7; row <= 22; ++row) {
        for (int column = 3; column <= 19; ++column)
            listBefore.push_back(r.screen.cell(row, column));
    }

    // Changes that a redraw of the list would show: its frame colour, the selection, the scroll.
    r.state.focus = kVisualisation;
    r.state.selectedSound = 5;
    r.windows[kSoundList].scrollTop = 3;
    r.windows[kVisualisation].redraw = 1;
    refreshWindows(r.screen, r.windows, r.state, r.bank);

    std::vector<console::Cell> listAfter;
    for (int row = 7; row <= 22; ++row) {
        for (int column = 3; column <= 19; ++column)
            listAfter.push_back(r.screen.cell(row, column));
    }
    EXPECT_TRUE(listAfter == listBefore);
    expectColours(r.screen, 7, 23, 74, 15, 5);  // window 2 was redrawn as focused

    // Nothing flagged: nothing is written and the cursor stays where it was.
    const auto generation = r.screen.generation();
    refreshWindows(r.screen, r.windows, r.state, r.bank);
    EXPECT_EQ(r.screen.generation(), generation);
}

}  // namespace
}  // namespace tonebank::screen
