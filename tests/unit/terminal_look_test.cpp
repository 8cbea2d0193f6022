#include "terminal/terminal_look.h"

#include <gtest/gtest.h>

#include <set>

#include "terminal/cp437_fallback.h"

namespace tonebank::terminal {
namespace {

TEST(TerminalLook, TextColoursMapToTheirAnsiColours) {
    // Text colour order: black, blue, green, cyan, red, magenta, brown, light grey, then bright.
    const int ansiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int colour = 0; colour < 16; ++colour)
        EXPECT_EQ(ansiColour(colour), ansiOf[colour]) << colour;
}

TEST(TerminalLook, CellColoursFitWhatTheTerminalHas) {
    struct Case {
        int fg, bg;
        ColourDepth depth;
        CellColours want;
    };
    const Case cases[] = {
        {14, 1, ColourDepth::sixteen, {11, 4, false, false}},  // yellow on blue
        {7, 13, ColourDepth::sixteen, {7, 5, false, false}},   // a bright background shows dark
        {15, 4, ColourDepth::eight, {7, 1, true, false}},      // bright: bold of the dark colour
        {8, 0, ColourDepth::eight, {0, 0, true, false}},       // dark grey is bold black
        {6, 3, ColourDepth::eight, {3, 6, false, false}},
        // Without colour: bold for bright text, reverse for a light-grey bar and for bright
        // text on a coloured ground; grey text on a coloured ground is plain.
        {15, 1, ColourDepth::none, {7, 0, true, true}},
        {7, 0, ColourDepth::none, {7, 0, false, false}},
        {15, 0, ColourDepth::none, {7, 0, true, false}},
        {0, 7, ColourDepth::none, {7, 0, false, true}},    // the selected sound
        {7, 9, ColourDepth::none, {7, 0, false, false}},   // the other sounds
        {15, 13, ColourDepth::none, {7, 0, true, true}},   // the focused frame, the cursor's sample
        {7, 13, ColourDepth::none, {7, 0, false, false}},  // the input field, the other samples
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cellColours(c.fg, c.bg, c.depth), c.want) << c.fg << " on " << c.bg;
    }
}

TEST(TerminalLook, ColourDepthComesFromTheColourCount) {
    EXPECT_EQ(colourDepthOf(true, 256), ColourDepth::sixteen);
    EXPECT_EQ(colourDepthOf(true, 16), ColourDepth::sixteen);
    EXPECT_EQ(colourDepthOf(true, 8), ColourDepth::eight);
    EXPECT_EQ(colourDepthOf(false, 8), ColourDepth::none);
    EXPECT_EQ(colourDepthOf(true, 2), ColourDepth::none);
}

TEST(TerminalLook, PairsAreHandedOutOnceEachAndNeverPastTheTerminalsCount) {
    PairTable table(64);  // pairs 1 to 63, as on an 8-colour terminal
    std::set<int> seen;
    for (int fg = 0; fg < 8; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
            auto first = table.pairFor(fg, bg);
            auto again = table.pairFor(fg, bg);
            EXPECT_EQ(again.pair, first.pair);
            EXPECT_FALSE(again.isNew);
            if (first.pair == 0) continue;  // used up: the default colours
            EXPECT_TRUE(first.isNew);
            EXPECT_LT(first.pair, 64);
            EXPECT_TRUE(seen.insert(first.pair).second) << "pair " << first.pair << " twice";
        }
    }
    EXPECT_EQ(seen.size(), 63u);
    EXPECT_EQ(PairTable(129).pairFor(15, 7).pair, 1);
}

TEST(TerminalLook, CursorShapeFollowsTheScanLines) {
    struct Case {
        CursorShape shape;
        CursorStyle style;
    };
    const Case cases[] = {
        {{false, 7, 8}, CursorStyle::hidden},
        {{true, 7, 8}, CursorStyle::underline},  // insert mode's thin cursor
        {{true, 6, 7}, CursorStyle::underline},  // the PC's usual cursor
        {{true, 0, 8}, CursorStyle::block},      // overwrite mode
        {{true, 2, 7}, CursorStyle::block},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cursorStyleOf(c.shape), c.style) << c.shape.startLine << ".." << c.shape.stopLine;
    }
    EXPECT_NE(cursorStyleParameter(CursorStyle::block),
              cursorStyleParameter(CursorStyle::underline));
}

TEST(TerminalLook, WordsWrapToTheWidth) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(wrapWords("needs at least 80x25", 10), (Lines{"needs at", "least", "80x25"}));
    EXPECT_EQ(wrapWords("abcdefghij k", 4), (Lines{"abcd", "efgh", "ij k"}));
    EXPECT_EQ(wrapWords("fits", 80), (Lines{"fits"}));
    EXPECT_EQ(wrapWords("anything", 0), Lines{});
}

TEST(TerminalLook, PaddingIsTakenOutOfCapabilities) {
    EXPECT_EQ(withoutPadding("\x1b[m$<2>"), "\x1b[m");
    EXPECT_EQ(withoutPadding("\x1b[H$<5*/>\x1b[2J"), "\x1b[H\x1b[2J");
    EXPECT_EQ(withoutPadding("costs $5"), "costs $5");
}

TEST(Cp437Fallback, EveryCodeHasAPrintableStandIn) {
    for (int code = 0; code < 256; ++code) {
        PlainGlyph glyph = plainGlyph(static_cast<std::uint8_t>(code));
        EXPECT_GE(glyph.ascii, ' ') << code;
        EXPECT_LE(glyph.ascii, '~') << code;
        if (glyph.lineDrawing != 0) {
            EXPECT_GE(glyph.lineDrawing, '+') << code;
            EXPECT_LE(glyph.lineDrawing, '~') << code;
        }
    }
}

TEST(Cp437Fallback, FramesAndBlocksUseTheLineDrawingSet) {
    struct Case {
        int code;
        char lineDrawing;
    };
    // The window frames (double lines), the title screen's blocks and shades.
    const Case cases[] = {
        {201, 'l'}, {187, 'k'}, {200, 'm'}, {188, 'j'}, {205, 'q'}, {186, 'x'},
        {196, 'q'}, {179, 'x'}, {197, 'n'}, {219, '0'}, {177, 'a'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plainGlyph(static_cast<std::uint8_t>(c.code)).lineDrawing, c.lineDrawing)
            << c.code;
    }
    EXPECT_EQ(plainGlyph(130).ascii, 'e');
    EXPECT_EQ(plainGlyph('A').ascii, 'A');
    EXPECT_EQ(plainGlyph(0).ascii, ' ');
}

}  // namespace
}  // namespace tonebank::terminal
