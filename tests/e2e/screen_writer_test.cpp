// The terminal binding's screen writer against a terminal emulator: whatever run of changes a
// screen goes through, the terminal fed with the writer's bytes shows every cell as the screen
// holds it, with its colours (or, without colour, its bold and reverse video), and the cursor
// where it was sent.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <string>

#include "console/cp437.h"
#include "console/text_screen.h"
#include "terminal/screen_changes.h"
#include "terminal/screen_writer.h"
#include "virtual_terminal.h"

namespace tonebank::terminal {
namespace {

using console::kColumns;
using console::kRows;
using console::TextScreen;

// The capabilities of two terminals as terminfo gives them (padding removed): one with 16
// colours and every move, one without colour that has only cursor addressing.
const std::map<std::string, std::string> kXterm = {
    {"cup", "\x1b[%i%p1%d;%p2%dH"},
    {"vpa", "\x1b[%i%p1%dd"},
    {"hpa", "\x1b[%i%p1%dG"},
    {"cub1", "\b"},
    {"sgr0", "\x1b(B\x1b[m"},
    {"op", "\x1b[39;49m"},
    {"clear", "\x1b[H\x1b[2J"},
    {"bold", "\x1b[1m"},
    {"rev", "\x1b[7m"},
    {"blink", "\x1b[5m"},
    {"setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
    {"setab", "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
};
// What the map lacks, such as vpa, hpa, op, setaf and setab, is looked up as an empty string, so
// this case leaves the writer to place text by cup and to show colours by bold and rev alone.
const std::map<std::string, std::string> kVt100 = {
    {"cup", "\x1b[%i%p1%d;%p2%dH"}, {"cub1", "\b"},      {"sgr0", "\x1b[m\x0f"},
    {"clear", "\x1b[H\x1b[J"},      {"bold", "\x1b[1m"}, {"rev", "\x1b[7m"},
    {"blink", "\x1b[5m"},
};

// One UTF-8 string for each CP437 code, indexed by the code. Three bytes are the longest form
// needed, since no CP437 character lies above U+FFFF: U+2500, a line-drawing character, becomes E2
// 94 80.
std::array<std::string, 256> utf8Glyphs() {
    std::array<std::string, 256> bytes;
    for (int code = 0; code < 256; ++code) {
        // Code 0 is drawn as a space; expectShows makes the same substitution, and the two must
        // stay in step.
        char32_t ch = code == 0 ? U' ' : console::kCp437ToUnicode[code];
        std::string text;
        if (ch < 0x80) {
            text += static_cast<char>(ch);
        } else if (ch < 0x800) {
            text += static_cast<char>(0xC0 | (ch >> 6));
            text += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (ch >> 12));
            text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (ch & 0x3F));
        }
        bytes[code] = text;
    }
    return bytes;
}

// The map is held by pointer, so it must outlive the tests; both maps are at namespace scope.
// `name` becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores.
struct TerminalCase {
    const char* name;
    const std::map<std::string, std::string>* capabilities;
    ColourDepth depth;
};

class ScreenWriterOnATerminal : public ::testing::TestWithParam<TerminalCase> {};

// Tells the writer how a cell should look. Without colour, foreground and background stay -1 and
// the cell's colours come through only as bold and reverse.
ScreenWriter::Look lookOf(const console::Cell& cell, ColourDepth depth) {
    const CellColours colours = cellColours(cell.fg, cell.bg, depth);
    ScreenWriter::Look look{-1, -1, colours.bold, colours.reverse, cell.blink};
    if (depth != ColourDepth::none) {
        look.foreground = colours.foreground;
        look.background = colours.background;
    }
    return look;
}

// Stops at the first cell that differs. An ASSERT leaves only this function, so the caller has to
// look at HasFatalFailure itself.
void expectShows(const e2e::VirtualTerminal& terminal, const TextScreen& screen,
                 ColourDepth depth) {
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            const console::Cell& cell = screen.cell(r, c);
            const e2e::Cell shown = terminal.cellAt(r, c);
            const char32_t ch = cell.ch == 0 ? U' ' : console::kCp437ToUnicode[cell.ch];
            ASSERT_EQ(shown.ch, ch) << "row " << r << ", column " << c;
            const CellColours colours = cellColours(cell.fg, cell.bg, depth);
            if (depth == ColourDepth::none) {
                const e2e::CellLook look = terminal.lookAt(r, c);
                ASSERT_EQ(look.bold, colours.bold) << "row " << r << ", column " << c;
                ASSERT_EQ(look.reverse, colours.reverse) << "row " << r << ", column " << c;
            } else {
                // The emulator's colours are compared with the cell's own, not with what
                // cellColours gave, so a wrong mapping on the way to the terminal shows up too.
                ASSERT_EQ(shown.fg, cell.fg) << "row " << r << ", column " << c;
                ASSERT_EQ(shown.bg, cell.bg) << "row " << r << ", column " << c;
            }
        }
    }
}

TEST_P(ScreenWriterOnATerminal, ShowsEveryCellThroughAnyRunOfChanges) {
    const TerminalCase& terminalCase = GetParam();
    auto capability = [&](const char* name) {
        auto found = terminalCase.capabilities->find(name);
        return found == terminalCase.capabilities->end() ? std::string() : found->second;
    };
    auto writer =
        ScreenWriter::withCapabilities(terminalCase.depth, utf8Glyphs(), capability, false);
    ASSERT_TRUE(writer);
    // Whatever the emulator would send back is dropped, as no program is there to read it.
    e2e::VirtualTerminal terminal(kRows, kColumns, [](std::string_view) {});
    const ScreenWriter::LookOf look = [&](const console::Cell& cell) {
        return lookOf(cell, terminalCase.depth);
    };

    // A fixed seed, and a plain remainder instead of a standard distribution, whose results differ
    // between libraries: a failing step fails again everywhere.
    std::mt19937 random(1234);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    TextScreen screen;
    std::string out;
    // The spans sent later hold only differences, so the terminal must first show the whole
    // starting screen.
    writer->appendWholeScreen(screen, look, out);
    terminal.feed(out);
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const TextScreen before = screen;
        // A few runs of one colour pair each, some of them blinking, some ending in the last
        // column.
        for (int run = below(4); run >= 0; --run) {
            const int row = 1 + below(kRows);
            const int column = 1 + below(kColumns);
            // The run ends in the last column at the latest: from column 71 the length is 1 to 10,
            // from column 80 it is 1.
            const int length = 1 + below(kColumns - column + 1);
            screen.moveTo(row, column);
            screen.setColors(below(32), below(8));
            std::string text;
            for (int k = 0; k < length; ++k) text += static_cast<char>(32 + below(224));
            screen.write(text);
        }
        out.clear();
        // Steps 49, 99 and so on up to 399 redraw everything, which also tests a full repaint from
        // whatever look and cursor position the earlier steps left.
        if (step % 50 == 49) {
            writer->appendWholeScreen(screen, look, out);
        } else {
            writer->appendSpans(screen, changedSpans(before, screen), look, out);
        }
        if (step % 7 == 3) {
            // The library resets the colours when it shows the cursor.
            out += capability("op");
            // Without this the writer would take its last colours to be still in force and could
            // leave out setting them, so the next step's text would come out in the default
            // colours.
            writer->forgetLook();
        }
        const int cursorRow = 1 + below(kRows), cursorColumn = 1 + below(kColumns);
        // Goes last because drawing moves the cursor. The next step then draws from this random
        // place, so a writer that lost track of the cursor would put text in the wrong cells.
        writer->appendMove(cursorRow, cursorColumn, out);
        terminal.feed(out);
        expectShows(terminal, screen, terminalCase.depth);
        if (HasFatalFailure()) return;
        ASSERT_EQ(terminal.cursor(), std::pair(cursorRow, cursorColumn));
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, ScreenWriterOnATerminal,
                         ::testing::Values(TerminalCase{"Xterm", &kXterm, ColourDepth::sixteen},
                                           TerminalCase{"Vt100", &kVt100, ColourDepth::none}),
                         [](const auto& param) { return std::string(param.param.name); });

// Each half changes one thing from the Xterm case above, which does get a writer: first the last
// argument, then a missing cup. So each refusal has a single cause.
TEST(ScreenWriter, IsNotUsedOnATerminalThatScrollsAtItsLastCellOrCannotAddressTheCursor) {
    auto capability = [](const char* name) {
        auto found = kXterm.find(name);
        return found == kXterm.end() ? std::string() : found->second;
    };
    EXPECT_FALSE(
        ScreenWriter::withCapabilities(ColourDepth::sixteen, utf8Glyphs(), capability, true));
    auto noCup = [&](const char* name) {
        return std::string(name) == "cup" ? std::string() : capability(name);
    };
    EXPECT_FALSE(ScreenWriter::withCapabilities(ColourDepth::sixteen, utf8Glyphs(), noCup, false));
}

}  // namespace
}  // namespace tonebank::terminal
