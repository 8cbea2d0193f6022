#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string_view>

#include <curses.h>

#include "console/cp437.h"
#include "terminal/cp437_fallback.h"
#include "terminal/terminal_guard.h"

// The decoder is handed the library's key codes unchanged.
static_assert(tonebank::terminal::curses_key::kDown == KEY_DOWN);
static_assert(tonebank::terminal::curses_key::kUp == KEY_UP);
static_assert(tonebank::terminal::curses_key::kLeft == KEY_LEFT);
static_assert(tonebank::terminal::curses_key::kRight == KEY_RIGHT);
static_assert(tonebank::terminal::curses_key::kHome == KEY_HOME);
static_assert(tonebank::terminal::curses_key::kBackspace == KEY_BACKSPACE);
static_assert(tonebank::terminal::curses_key::kF0 == KEY_F0);
static_assert(tonebank::terminal::curses_key::kDeleteChar == KEY_DC);
static_assert(tonebank::terminal::curses_key::kInsertChar == KEY_IC);
static_assert(tonebank::terminal::curses_key::kNextPage == KEY_NPAGE);
static_assert(tonebank::terminal::curses_key::kPreviousPage == KEY_PPAGE);
static_assert(tonebank::terminal::curses_key::kEnter == KEY_ENTER);
static_assert(tonebank::terminal::curses_key::kA1 == KEY_A1);
static_assert(tonebank::terminal::curses_key::kA3 == KEY_A3);
static_assert(tonebank::terminal::curses_key::kB2 == KEY_B2);
static_assert(tonebank::terminal::curses_key::kC1 == KEY_C1);
static_assert(tonebank::terminal::curses_key::kC3 == KEY_C3);
static_assert(tonebank::terminal::curses_key::kEnd == KEY_END);
static_assert(tonebank::terminal::curses_key::kFind == KEY_FIND);
static_assert(tonebank::terminal::curses_key::kSelect == KEY_SELECT);
static_assert(tonebank::terminal::curses_key::kMax == KEY_MAX);

namespace tonebank::terminal {

using console::Cell;
using console::kColumns;
using console::kCp437ToUnicode;
using console::kRows;

namespace {

// Long enough for the rest of a key's sequence to arrive, too short for Escape to feel slow.
constexpr std::chrono::milliseconds kEscapeDelay{25};
constexpr char kCancelSequence = 0x18;  // CAN: ends any control sequence cut off half-written

// A terminfo string capability, or "" when the terminal has none.
std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

// Whole milliseconds from `now` until `deadline`, rounded up; 0 once it has passed.
int millisecondsLeft(Terminal::Clock::time_point deadline, Terminal::Clock::time_point now) {
    if (deadline <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
}

// The terminal library's handler of SIGTSTP, which ours runs first.
struct sigaction gLibraryStop {};

// The library's handler puts the terminal back for the shell, waits for the run to go on, and
// then draws what it drew itself, which is not the screen the writer has drawn since. A
// SIGWINCH then makes it report a resize, at which the whole screen is written again.
void onStop(int signalNumber) {
    const int savedErrno = errno;
    if ((gLibraryStop.sa_flags & SA_SIGINFO) == 0 && gLibraryStop.sa_handler != SIG_DFL &&
        gLibraryStop.sa_handler != SIG_IGN) {
        gLibraryStop.sa_handler(signalNumber);
    }
    ::kill(::getpid(), SIGWINCH);
    errno = savedErrno;
}

// ncurses 6.4 keeps a screen made by newterm in its "not yet running" state until the screen
// has been suspended and resumed once, and in that state it flushes its output at every cursor
// movement: an update reached the terminal in one write() per changed row. Suspending and
// resuming before anything is drawn puts it in the running state, where an update up to the
// size of its output buffer (a whole screen) goes out in one write(). Newer versions that do
// not have this state are unaffected.
void leaveStartupState() {
    endwin();
    doupdate();
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open() {
    // The glyphs are written as wide characters in the user's encoding. Only the character
    // type is taken from the environment: numbers keep being written the one way.
    std::setlocale(LC_CTYPE, "");
    prepareTerminalGuard(STDOUT_FILENO);
    ::screen* session = newterm(nullptr, stdout, stdin);
    if (session == nullptr) {
        const char* type = std::getenv("TERM");
        throw std::runtime_error(std::string("cannot use the terminal type \"") +
                                 (type ? type : "") + "\"");
    }
    set_term(session);
    // A terminal that can't put the cursor at a row and column (dumb, a printing terminal)
    // would get blanks and nothing readable: the run is refused before anything is drawn.
    if (capability("cup").empty()) {
        endwin();
        delscreen(session);
        const char* type = std::getenv("TERM");
        throw std::runtime_error(std::string("the terminal type \"") + (type ? type : "") +
                                 "\" can't move the cursor; a full-screen terminal such as "
                                 "xterm or linux is needed");
    }
    leaveStartupState();
    return std::unique_ptr<Terminal>(new Terminal(session));
}

Terminal::Terminal(::screen* session) : session_(session) {
    raw();  // Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q arrive as keys, never as signals or flow control
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(static_cast<int>(kEscapeDelay.count()));
    typeahead(-1);  // a whole screen is drawn even while keys are waiting
    leaveok(stdscr, TRUE);
    curs_set(0);
    setUpColours();
    setUpGlyphs();
    setUpCursorStyles();
    setUpWriter();
    silenceStderr();
    armGuard();
    onResize();
}

Terminal::~Terminal() {
    handOverToLibrary();
    if (cursorStyleChanged_) writeToTerminal(resetCursor_);
    endwin();
    delscreen(session_);
    disarmTerminalGuard();
    if (savedStderrFd_ >= 0) {
        ::dup2(savedStderrFd_, STDERR_FILENO);
        ::close(savedStderrFd_);
    }
}

void Terminal::setUpColours() {
    if (has_colors()) {
        start_color();
        // Every cell of the screen names its colours; what lies outside it (the rest of a
        // larger terminal, the size notice) is left in the terminal's own colours.
        use_default_colors();
    }
    depth_ = colourDepthOf(has_colors(), COLORS);
    pairs_ = PairTable(COLOR_PAIRS);
}

// In a UTF-8 locale every code is shown as its Unicode character. In another locale (say
// ISO 8859-1, or plain ASCII) the library cannot write what the encoding lacks, so those codes
// are drawn with the terminal's line-drawing characters or a look-alike ASCII character.
void Terminal::setUpGlyphs() {
    for (int code = 0; code < 256; ++code) {
        auto ch = static_cast<wchar_t>(kCp437ToUnicode[code]);
        if (code == 0) ch = L' ';
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        bool shown =
            std::wcrtomb(bytes, ch, &state) != static_cast<std::size_t>(-1) && ::wcwidth(ch) == 1;
        if (shown) {
            glyphs_[code] = {ch, false};
            continue;
        }
        PlainGlyph plain = plainGlyph(static_cast<std::uint8_t>(code));
        if (plain.lineDrawing != 0) {
            glyphs_[code] = {static_cast<wchar_t>(plain.lineDrawing), true};
        } else {
            glyphs_[code] = {static_cast<wchar_t>(plain.ascii), false};
        }
    }
}

// Where every glyph is a character of the locale's encoding, the screen is written through the
// writer, which sends fewer bytes for a change than the library's update and spends less time
// composing them. The library keeps the rest: the modes, the keys, the size notice.
void Terminal::setUpWriter() {
    std::array<std::string, 256> bytes;
    for (int code = 0; code < 256; ++code) {
        const Glyph& glyph = glyphs_[code];
        if (glyph.lineDrawing) return;
        char encoded[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t length = std::wcrtomb(encoded, glyph.ch, &state);
        if (length == static_cast<std::size_t>(-1)) return;
        bytes[code].assign(encoded, length);
    }
    writer_ = ScreenWriter::forTerminal(depth_, std::move(bytes));
    if (!writer_) return;
    // What the library would draw of its own window at a read is nothing of the screen's; what
    // it holds unwritten (its colour set-up) goes out before the writer's first bytes.
    wnoutrefresh(stdscr);
    doupdate();
    struct sigaction stop {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    // Not restarted: the read the stop interrupted returns, and the library finds the resize.
    stop.sa_flags = 0;
    // Only where the library handles the signal: otherwise a stop leaves the screen as it is.
    if (::sigaction(SIGTSTP, nullptr, &gLibraryStop) == 0 &&
        (gLibraryStop.sa_flags & SA_SIGINFO) == 0 && gLibraryStop.sa_handler != SIG_DFL &&
        gLibraryStop.sa_handler != SIG_IGN) {
        ::sigaction(SIGTSTP, &stop, nullptr);
    }
}

void Terminal::setUpCursorStyles() {
    std::string set = capability("Ss");
    resetCursor_ = capability("Se");
    std::string_view type = termname();
    if (set.empty() && (type.starts_with("xterm") || type.starts_with("tmux"))) {
        set = "\x1b[%p1%d q";
        resetCursor_ = "\x1b[0 q";
    }
    if (set.empty()) return;
    if (resetCursor_.empty()) resetCursor_ = tiparm(set.c_str(), 0);  // the user's own style
    underlineCursor_ = tiparm(set.c_str(), cursorStyleParameter(CursorStyle::underline));
    blockCursor_ = tiparm(set.c_str(), cursorStyleParameter(CursorStyle::block));
}

// ALSA, PulseAudio, SDL and other libraries may write to standard error, from any of their
// threads and at any time: on the terminal that would break the screen, and anywhere else it is
// noise the user did not ask for. While the terminal is ours their lines go nowhere; what the
// program itself has to say is written once the terminal is restored.
void Terminal::silenceStderr() {
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) return;
    savedStderrFd_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (savedStderrFd_ >= 0) ::dup2(devNull, STDERR_FILENO);
    ::close(devNull);
}

// What endwin() would send, for the handlers that cannot call it.
void Terminal::armGuard() {
    std::string restore(1, kCancelSequence);
    for (const std::string& part : {capability("sgr0"), resetCursor_, capability("cnorm"),
                                    capability("rmkx"), capability("rmcup")}) {
        restore += withoutPadding(part);
    }
    armTerminalGuard(restore, savedStderrFd_);
}

std::optional<KeyText> Terminal::readKey(std::optional<std::chrono::milliseconds> timeout) {
    const auto start = Clock::now();
    for (;;) {
        if (int signalNumber = pendingEndSignal()) throw EndedBySignal{signalNumber};
        auto now = Clock::now();
        int waitMs = timeout ? millisecondsLeft(start + *timeout, now) : -1;
        switch (decoder_.pending()) {
            case KeyDecoder::Pending::nothing:
                break;
            case KeyDecoder::Pending::afterEscape:
                waitMs = 0;  // the library has waited for the rest of a sequence already
                break;
            case KeyDecoder::Pending::insideSequence: {
                // The rest of a sequence comes within the escape delay, or not at all; a key
                // typed later must not be taken for it.
                int restMs = millisecondsLeft(lastInputAt_ + kEscapeDelay, now);
                if (restMs == 0) {
                    decoder_.pause();
                    continue;
                }
                waitMs = waitMs < 0 ? restMs : std::min(waitMs, restMs);
                break;
            }
        }
        TerminalInput input;
        std::optional<KeyText> key;
        if (readInput(waitMs, input)) {
            lastInputAt_ = Clock::now();
            key = decoder_.feed(input);
        } else if (decoder_.pending() == KeyDecoder::Pending::afterEscape) {
            key = decoder_.pause();
        } else if (timeout && Clock::now() >= start + *timeout) {
            return std::nullopt;
        }
        if (!key) continue;
        if (!tooSmall()) return key;
        // The notice offers Escape as the way out: a terminal that can't grow must not trap
        // the user.
        if (*key == console::ordinaryKey(console::kEscape)) throw EndedOnSizeNotice{};
    }
}

bool Terminal::readInput(int waitMs, TerminalInput& input) {
    for (;;) {
        if (waitMs != waitMs_) {
            wtimeout(stdscr, waitMs);
            // A read that must not wait must not wait for the rest of an escape sequence either:
            // playback polls for keys between words, and 25 ms there is a gap in the sound. The
            // decoder still joins a sequence whose bytes have all arrived.
            if ((waitMs == 0) != (waitMs_ == 0)) {
                set_escdelay(waitMs == 0 ? 0 : static_cast<int>(kEscapeDelay.count()));
            }
            waitMs_ = waitMs;
        }
        wint_t ch = 0;
        int kind = wget_wch(stdscr, &ch);
        if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
            onResize();
            if (waitMs >= 0) return false;  // the caller works out how long is left
            continue;
        }
        if (kind == KEY_CODE_YES) {
            // Keys beyond the standard set are numbered by the library; their names say which.
            const char* name = ch > KEY_MAX ? keyname(static_cast<int>(ch)) : nullptr;
            input = TerminalInput::keyCode(static_cast<int>(ch), name ? name : "");
            return true;
        }
        if (kind == OK) {
            input = TerminalInput::character(static_cast<char32_t>(ch));
            return true;
        }
        // A signal that asks the run to end interrupts the read; readKey acts on it.
        if (pendingEndSignal() != 0) return false;
        if (waitMs < 0) {
            // A blocking read ends without input only when a signal came, or when the
            // terminal is gone: waiting on would then spin.
            pollfd in{STDIN_FILENO, POLLIN, 0};
            if (::poll(&in, 1, 0) > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                // The kernel's SIGHUP may not have arrived yet: the run ends as it will.
                if (endAsHangUp()) return false;
                throw std::runtime_error("the terminal was closed");
            }
            continue;
        }
        return false;
    }
}

bool Terminal::tooSmall() const {
    return getmaxy(stdscr) < kRows || getmaxx(stdscr) < kColumns;
}

void Terminal::onResize() {
    repaintAll_ = true;
    draw();
    // The library has resized its windows, which it would redraw at the next read.
    if (writer_) wnoutrefresh(stdscr);
}

void Terminal::present(const TextScreen& screen) {
    if (latest_ && latest_->generation() == screen.generation() && !repaintAll_) return;
    if (writer_ && !tooSmall()) {
        writeScreen(screen, repaintAll_ ? nullptr : (latest_ ? &*latest_ : nullptr));
        latest_ = screen;
        return;
    }
    if (latest_ && !repaintAll_ && !tooSmall()) {
        // The library holds the screen last presented: it is handed only what changed since.
        for (const ChangedSpan& span : changedSpans(*latest_, screen)) drawSpan(screen, span);
        latest_ = screen;
        placeCursor(screen);
        return;
    }
    latest_ = screen;
    draw();
}

void Terminal::draw() {
    if (tooSmall()) {
        drawTooSmallNotice();
        repaintAll_ = true;  // the notice covers the screen: draw all of it once there is room
        return;
    }
    if (!latest_) return;
    if (writer_) {
        writeScreen(*latest_, nullptr);
        return;
    }
    drawScreen(*latest_);
}

void Terminal::writeScreen(const TextScreen& screen, const TextScreen* latest) {
    std::string out;
    const ScreenWriter::LookOf look = [this](const Cell& cell) { return lookOf(cell); };
    if (latest != nullptr) {
        writer_->appendSpans(screen, changedSpans(*latest, screen), look, out);
    } else {
        writer_->appendWholeScreen(screen, look, out);
        repaintAll_ = false;
    }
    const CursorStyle style = cursorStyleOf(screen.cursor());
    // A pending wrap (column 81) shows the cursor on the last column, as the PC does.
    if (style != CursorStyle::hidden)
        writer_->appendMove(screen.row(), std::min(screen.column(), kColumns), out);
    showCursor(style, out);
}

ScreenWriter::Look Terminal::lookOf(const Cell& cell) {
    const CellColours colours = cellColours(cell.fg, cell.bg, depth_);
    ScreenWriter::Look look{-1, -1, colours.bold, colours.reverse, cell.blink};
    // As the library shows a cell whose colour pair could not be had: in the terminal's own.
    if (depth_ != ColourDepth::none &&
        pairs_.pairFor(colours.foreground, colours.background).pair != 0) {
        look.foreground = colours.foreground;
        look.background = colours.background;
    }
    return look;
}

void Terminal::handOverToLibrary() {
    if (!writer_) return;
    std::string out;
    writer_->appendPlainLook(out);
    writeToTerminal(out);
    // What the library believes the terminal shows is not what the writer put there.
    clearok(curscr, TRUE);
}

void Terminal::drawTooSmallNotice() {
    handOverToLibrary();
    werase(stdscr);
    int width = getmaxx(stdscr);
    int height = getmaxy(stdscr);
    std::string notice = "Tonebank needs a terminal of at least " + std::to_string(kColumns) + "x" +
                         std::to_string(kRows) + "; this one is " + std::to_string(width) + "x" +
                         std::to_string(height) + ". Please enlarge it, or press Escape to quit.";
    auto lines = wrapWords(notice, width);
    for (int i = 0; i < static_cast<int>(lines.size()) && i < height; ++i) {
        mvwaddnstr(stdscr, i, 0, lines[i].c_str(), width);
    }
    if (cursorShown_ != CursorStyle::hidden) curs_set(0);
    cursorShown_ = CursorStyle::hidden;
    leaveok(stdscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
}

void Terminal::drawScreen(const TextScreen& screen) {
    if (repaintAll_) {
        werase(stdscr);  // a larger terminal shows blanks beside and below the screen
        clearok(curscr, TRUE);
        repaintAll_ = false;
    }
    for (int r = 1; r <= kRows; ++r) drawSpan(screen, {r, 1, kColumns});
    placeCursor(screen);
}

// Converts the cells of `span` to the library's form and hands them to it.
void Terminal::drawSpan(const TextScreen& screen, const ChangedSpan& span) {
    std::array<cchar_t, kColumns> cells{};
    const int count = span.lastColumn - span.firstColumn + 1;
    for (int k = 0; k < count; ++k) {
        const Cell& cell = screen.cell(span.row, span.firstColumn + k);
        CellColours colours = cellColours(cell.fg, cell.bg, depth_);
        attr_t attrs = A_NORMAL;
        if (colours.bold) attrs |= A_BOLD;
        if (colours.reverse) attrs |= A_REVERSE;
        if (cell.blink) attrs |= A_BLINK;
        const Glyph& glyph = glyphs_[cell.ch];
        if (glyph.lineDrawing) attrs |= A_ALTCHARSET;
        int pair = pairFor(colours);
        const wchar_t text[2] = {glyph.ch, L'\0'};
        setcchar(&cells[static_cast<std::size_t>(k)], text, attrs, static_cast<short>(pair),
                 nullptr);
    }
    mvwadd_wchnstr(stdscr, span.row - 1, span.firstColumn - 1, cells.data(), count);
}

// The colour pair showing `colours`, defined the first time it is needed.
int Terminal::pairFor(const CellColours& colours) {
    if (depth_ == ColourDepth::none) return 0;
    auto lookup = pairs_.pairFor(colours.foreground, colours.background);
    if (lookup.isNew) {
        init_pair(static_cast<short>(lookup.pair), static_cast<short>(colours.foreground),
                  static_cast<short>(colours.background));
    }
    return lookup.pair;
}

void Terminal::placeCursor(const TextScreen& screen) {
    CursorStyle style = cursorStyleOf(screen.cursor());
    if (style == CursorStyle::hidden) {
        if (cursorShown_ != CursorStyle::hidden) curs_set(0);
        cursorShown_ = style;
        leaveok(stdscr, TRUE);
        wnoutrefresh(stdscr);
        doupdate();
        return;
    }
    // A pending wrap (column 81) shows the cursor on the last column, as the PC does.
    leaveok(stdscr, FALSE);
    wmove(stdscr, screen.row() - 1, std::min(screen.column(), kColumns) - 1);
    wnoutrefresh(stdscr);
    doupdate();
    showCursor(style, {});
}

void Terminal::showCursor(CursorStyle style, const std::string& out) {
    writeToTerminal(out);
    if (cursorShown_ == style) return;
    // The library writes what it holds with the cursor's control, its own colour reset among it.
    if (writer_) writer_->forgetLook();
    if (style == CursorStyle::hidden) {
        curs_set(0);
        cursorShown_ = style;
        return;
    }
    if (cursorShown_ == CursorStyle::hidden) curs_set(1);
    const std::string& shape = style == CursorStyle::block ? blockCursor_ : underlineCursor_;
    if (!shape.empty()) {
        writeToTerminal(shape);
        cursorStyleChanged_ = true;
    }
    cursorShown_ = style;
}

void Terminal::writeToTerminal(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace tonebank::terminal
