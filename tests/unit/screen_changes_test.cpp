/*
 * Checks which parts of a screen are reported as changed between two states of it. Each case
 * starts from the same filled screen, alters a copy and compares the spans found with those
 * expected, given as row, first column and last column. A row yields at most one span, rows come
 * in ascending order whatever order they were written in, and moving or reshaping the cursor
 * yields none.
 */
#include "terminal/screen_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tonebank::terminal {
namespace {

using console::kColumns;
using console::kRows;

// A screen with something in every row, so that a change is told apart from what surrounds it.
TextScreen filledScreen() {
    TextScreen screen;
    screen.setColors(15, 1);
    for (int r = 1; r <= kRows; ++r) {
        screen.moveTo(r, 1);
        // Row r is filled with the letter r places after A, so row 3 holds D and row 9 holds J;
        // the cases that rewrite a letter unchanged rely on this. Column 80 is left blank in the
        // default colours, which is why the clearing case expects spans ending at column 79.
        screen.write(std::string(kColumns - 1, static_cast<char>('A' + r % 26)));
    }
    return screen;
}

void put(TextScreen& screen, int row, int column, const char* text, int fg = 15, int bg = 1) {
    screen.setColors(fg, bg);
    screen.moveTo(row, column);
    screen.write(text);
}

struct SpanCase {
    const char* what;
    std::function<void(TextScreen&)> change;
    std::vector<ChangedSpan> expected;
};

TEST(ScreenChanges, EachChangedRowIsOneSpanFromItsFirstToItsLastChangedCell) {
    // A foreground of 31 is 15 plus 16, the same white with blink on, so only the blink differs in
    // that case.
    const std::vector<SpanCase> cases = {
        {"nothing", [](TextScreen&) {}, {}},
        {"the same character written again", [](TextScreen& s) { put(s, 3, 4, "D"); }, {}},
        {"one cell", [](TextScreen& s) { put(s, 7, 40, "*"); }, {{7, 40, 40}}},
        {"the first and the last cell of a row",
         [](TextScreen& s) {
             put(s, 12, 1, "*");
             put(s, 12, 80, "*");
         },
         {{12, 1, 80}}},
        {"two cells apart, the unchanged ones between them included",
         [](TextScreen& s) {
             put(s, 5, 10, "*");
             put(s, 5, 20, "*");
         },
         {{5, 10, 20}}},
        {"the top and the bottom row, in order",
         [](TextScreen& s) {
             put(s, 25, 2, "**");
             put(s, 1, 79, "*");
         },
         {{1, 79, 79}, {25, 2, 3}}},
        {"the foreground only", [](TextScreen& s) { put(s, 9, 9, "J", 14); }, {{9, 9, 9}}},
        {"the background only", [](TextScreen& s) { put(s, 9, 9, "J", 15, 4); }, {{9, 9, 9}}},
        {"the blink only", [](TextScreen& s) { put(s, 9, 9, "J", 31); }, {{9, 9, 9}}},
        {"the cursor only",
         [](TextScreen& s) {
             s.moveTo(20, 20);
             s.setCursorShape(1, 0, 7);
         },
         {}},
        {"every row but the last column, which was blank already",
         [](TextScreen& s) {
             s.setColors(7, 0);
             s.clearScreen();
         },
         [] {
             std::vector<ChangedSpan> all;
             for (int r = 1; r <= kRows; ++r) all.push_back({r, 1, kColumns - 1});
             return all;
         }()},
    };
    const TextScreen before = filledScreen();
    for (const SpanCase& c : cases) {
        TextScreen after = before;
        c.change(after);
        EXPECT_EQ(changedSpans(before, after), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tonebank::terminal
