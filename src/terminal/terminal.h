// The terminal binding: presents a TextScreen on the user's terminal and reads its keys.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "terminal/key_decoder.h"
#include "terminal/screen_changes.h"
#include "terminal/screen_writer.h"
#include "terminal/terminal_look.h"

struct screen;  // the terminal library's session (its SCREEN)

namespace tonebank::terminal {

using console::ConsoleHost;
using console::KeyText;
using console::TextScreen;

// The screen sits at the top left of the terminal, which must be at least 80x25; a smaller one
// shows a notice instead until it is enlarged. The CP437 glyphs are written as Unicode in a
// UTF-8 locale; in another locale, what its encoding lacks is drawn with the terminal's
// line-drawing characters or look-alike ASCII. Colours are the terminal's 16 ANSI colours, or 8
// with bold for the bright ones, or bold and reverse video on a terminal without colour.
class Terminal : public ConsoleHost {
  public:
    using Clock = std::chrono::steady_clock;

    // Raised by readKey when Escape is pressed on the size notice: the user ends the run there,
    // as Escape does on the main screen.
    struct EndedOnSizeNotice {};

    // Raised by readKey once SIGINT, SIGTERM or SIGHUP has asked the run to end: the program
    // ends the way Escape would, after keeping what it must.
    struct EndedBySignal {
        int signalNumber = 0;
    };

    // Takes over the terminal on standard input and output (alternate screen, raw keys, standard
    // error silenced wherever it goes) until destroyed. Throws std::runtime_error when the
    // terminal cannot be driven.
    static std::unique_ptr<Terminal> open();
    ~Terminal() override;

    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Copies `screen` to the terminal, which is sent only the cells that changed; does nothing
    // when the screen has not changed since the last call.
    void present(const TextScreen& screen) override;

    // Waits for a key; keys are swallowed while the terminal is too small for the screen, bar
    // Escape, which raises EndedOnSizeNotice. Raises EndedBySignal when a signal asked the run
    // to end, also while it waits.
    std::optional<KeyText> readKey(std::optional<std::chrono::milliseconds> timeout) override;

  private:
    explicit Terminal(::screen* session);

    void setUpColours();
    void setUpGlyphs();
    void setUpCursorStyles();
    void setUpWriter();
    void silenceStderr();
    void armGuard();

    // Reads one item from the terminal, waiting at most `waitMs` (-1: forever); false when none.
    bool readInput(int waitMs, TerminalInput& input);
    void onResize();
    bool tooSmall() const;
    void draw();
    void drawScreen(const TextScreen& screen);
    void drawSpan(const TextScreen& screen, const ChangedSpan& span);
    // The same through the writer: the changes since `latest_` (all of `screen` when it is
    // null), the cursor included, in one write.
    void writeScreen(const TextScreen& screen, const TextScreen* latest);
    ScreenWriter::Look lookOf(const console::Cell& cell);
    // Before the library draws: the terminal in the state the library believes it is in.
    void handOverToLibrary();
    void drawTooSmallNotice();
    int pairFor(const CellColours& colours);
    void placeCursor(const TextScreen& screen);
    // The cursor's visibility and style; `out` (the writer's bytes, the cursor's move included)
    // is written first.
    void showCursor(CursorStyle style, const std::string& out);
    void writeToTerminal(const std::string& bytes) const;

    ::screen* session_;
    ColourDepth depth_ = ColourDepth::none;
    PairTable pairs_{0};
    // How each CP437 code is drawn: its Unicode character, or a stand-in from the terminal's
    // line-drawing set or ASCII where the locale's encoding lacks it.
    struct Glyph {
        wchar_t ch = L' ';
        bool lineDrawing = false;
    };
    std::array<Glyph, 256> glyphs_{};
    // Writes the screen where it can (see ScreenWriter); otherwise the library does.
    std::optional<ScreenWriter> writer_;
    KeyDecoder decoder_;
    Clock::time_point lastInputAt_{};  // when the last character or key code was read

    // The screen last presented: what the library holds unless a repaint is due, and what is
    // drawn again after a resize.
    std::optional<TextScreen> latest_;
    bool repaintAll_ = true;
    CursorStyle cursorShown_ = CursorStyle::hidden;
    bool cursorStyleChanged_ = false;
    std::string underlineCursor_, blockCursor_, resetCursor_;

    int savedStderrFd_ = -1;
    int waitMs_ = -2;  // the read timeout last given to the library
};

}  // namespace tonebank::terminal
