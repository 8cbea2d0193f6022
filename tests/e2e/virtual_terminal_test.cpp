// The harness's own reading of the terminal: colours back to text colours, keys as a terminal
// sends them.
#include "virtual_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonebank::e2e {
namespace {

TEST(VirtualTerminal, ReadsColoursBackAsTheSixteenTextColours) {
    struct Case {
        const char* sgr;
        int fg;
        int bg;
    };
    const std::vector<Case> cases{
        {"\x1b[34;41m", 1, 4},           // ANSI blue on red: text blue (1) on red (4)
        {"\x1b[36;43m", 3, 6},           // cyan on yellow: cyan (3) on brown (6)
        {"\x1b[30;47m", 0, 7},           //
        {"\x1b[94;104m", 9, 9},          // the bright ones are +8
        {"\x1b[93;106m", 14, 11},        //
        {"\x1b[38;5;12;48;5;5m", 9, 5},  // 256-colour indices below 16 are the same colours
        {"\x1b[38;5;200m", kOtherColour, kDefaultColour},
        {"\x1b[0m", kDefaultColour, kDefaultColour},
        {"\x1b[31;42;7m", 2, 4},  // reverse video shows the background in front
    };
    for (const Case& c : cases) {
        VirtualTerminal terminal(3, 4, nullptr);
        terminal.feed(std::string(c.sgr) + "A");
        EXPECT_EQ(terminal.cellAt(1, 1), (Cell{U'A', c.fg, c.bg})) << "after " << c.sgr + 1;
    }
}

TEST(VirtualTerminal, ReadsAnRgbColourThatIsOneOfThePaletteAsThatColour) {
    VirtualTerminal terminal(3, 4, nullptr);
    // The emulator's palette holds ANSI 4 (text colour 1, blue) as 0, 0, 224.
    terminal.feed("\x1b[38;2;0;0;224mA\x1b[38;2;1;2;3mB");
    EXPECT_EQ(terminal.cellAt(1, 1).fg, 1);
    EXPECT_EQ(terminal.cellAt(1, 2).fg, kOtherColour);
}

TEST(VirtualTerminal, ShowsCharactersAsUnicodeAndEmptyCellsAsSpaces) {
    VirtualTerminal terminal(3, 6, nullptr);
    terminal.feed("\xe2\x96\x88\xe2\x95\x90x\x1b[2;3Hy");
    EXPECT_EQ(terminal.text(1), "\u2588\u2550x   ");
    EXPECT_EQ(terminal.cellAt(2, 3).ch, U'y');
    EXPECT_EQ(terminal.cellAt(2, 1).ch, U' ');
}

TEST(VirtualTerminal, SendsCursorKeysInTheModeTheProgramAskedFor) {
    std::string sent;
    VirtualTerminal terminal(3, 4, [&](std::string_view bytes) { sent += bytes; });
    terminal.key(VTERM_KEY_UP);
    EXPECT_EQ(sent, "\x1b[A");
    sent.clear();
    terminal.feed("\x1b[?1h");  // application cursor keys, as curses programs switch on
    terminal.key(VTERM_KEY_UP);
    terminal.key(VTERM_KEY_ENTER);
    terminal.character(U'a');
    terminal.character(U'c', VTERM_MOD_CTRL);
    EXPECT_EQ(sent, "\x1bOA\ra\x03");
}

TEST(VirtualTerminal, FollowsTheAlternateScreenAndTheCursorsVisibility) {
    VirtualTerminal terminal(3, 4, nullptr);
    terminal.feed("main");
    terminal.feed("\x1b[?1049h\x1b[?25l\x1b[Halt");
    EXPECT_TRUE(terminal.altScreen());
    EXPECT_FALSE(terminal.cursorVisible());
    EXPECT_EQ(terminal.text(1), "alt ");
    terminal.feed("\x1b[?1049l\x1b[?25h");
    EXPECT_FALSE(terminal.altScreen());
    EXPECT_TRUE(terminal.usedAltScreen());
    EXPECT_TRUE(terminal.cursorVisible());
    EXPECT_EQ(terminal.text(1), "main");
}

TEST(VirtualTerminal, FollowsTheCursorShapeTheProgramAsksFor) {
    VirtualTerminal terminal(3, 4, nullptr);
    const std::vector<std::pair<const char*, CursorShape>> cases{
        {"\x1b[4 q", CursorShape::underline}, {"\x1b[2 q", CursorShape::block},
        {"\x1b[3 q", CursorShape::underline}, {"\x1b[6 q", CursorShape::bar},
        {"\x1b[1 q", CursorShape::block},
    };
    for (const auto& [sequence, shape] : cases) {
        terminal.feed(sequence);
        EXPECT_EQ(terminal.cursorShape(), shape) << "after " << sequence + 1;
    }
}

}  // namespace
}  // namespace tonebank::e2e
