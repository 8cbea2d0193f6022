// The key decoder: turns what the terminal library reads (characters and key codes) into the
// program's key texts, and swallows escape sequences and Alt combinations it has no key for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/key.h"

namespace tonebank::terminal {

using console::KeyText;

// The curses key codes the decoder knows. Their values are those of the curses ABI; the terminal
// binding checks that at compile time, so it can pass the library's codes straight through.
namespace curses_key {
inline constexpr int kDown = 0402;
inline constexpr int kUp = 0403;
inline constexpr int kLeft = 0404;
inline constexpr int kRight = 0405;
inline constexpr int kHome = 0406;
inline constexpr int kBackspace = 0407;
inline constexpr int kF0 = 0410;  // F1 is kF0 + 1, and so on
inline constexpr int kDeleteChar = 0512;
inline constexpr int kInsertChar = 0513;
inline constexpr int kNextPage = 0522;
inline constexpr int kPreviousPage = 0523;
inline constexpr int kEnter = 0527;  // the keypad's Enter
inline constexpr int kA1 = 0534;     // keypad upper left
inline constexpr int kA3 = 0535;     // keypad upper right
inline constexpr int kB2 = 0536;     // keypad centre
inline constexpr int kC1 = 0537;     // keypad lower left
inline constexpr int kC3 = 0540;     // keypad lower right
inline constexpr int kEnd = 0550;
inline constexpr int kFind = 0552;    // a VT220's key where the PC has Home
inline constexpr int kSelect = 0601;  // a VT220's key where the PC has End
inline constexpr int kMax = 0777;     // codes above this are the terminal's own extra keys
}  // namespace curses_key

// One thing read from the terminal.
struct TerminalInput {
    enum class Kind { character, keyCode };

    Kind kind = Kind::character;
    std::uint32_t value = 0;  // a Unicode character, or a curses key code
    // For a key code above curses_key::kMax: the terminal description's name for the key
    // ("kpADD", "kUP5", ...), which is all that tells these keys apart.
    std::string_view name = {};

    static TerminalInput character(char32_t ch) { return {Kind::character, ch, {}}; }
    static TerminalInput keyCode(int code, std::string_view name = {}) {
        return {Kind::keyCode, static_cast<std::uint32_t>(code), name};
    }
};

// The key text of a single character, or nothing for one the program has no key for. Escape
// gives Escape here; telling it apart from the start of a sequence is KeyDecoder's work.
std::optional<KeyText> keyForCharacter(char32_t ch);

// The key text of a curses key code (and the name of an extra key), or nothing.
std::optional<KeyText> keyForCode(int code, std::string_view name = {});

// Feeds on terminal input one item at a time. An Escape followed at once by more input is an
// escape sequence the terminal library did not recognise, or an Alt combination: the decoder
// reads such a sequence to its end and delivers the keys it knows (cursor and function keys
// without modifiers), and nothing for the rest.
class KeyDecoder {
  public:
    // What the decoder is waiting for after the last item.
    enum class Pending {
        nothing,         // between keys
        afterEscape,     // an Escape: a key of its own unless more input is already waiting
        insideSequence,  // part of a sequence: its rest may still be on the way
    };

    // The key text that `input` completes, if any.
    std::optional<KeyText> feed(const TerminalInput& input);

    // No more input is waiting: ends a lone Escape (giving it) or a cut-off sequence (dropping
    // it).
    std::optional<KeyText> pause();

    Pending pending() const;

  private:
    enum class State { idle, escape, csi, ss3, linuxFunction };

    std::optional<KeyText> feedIdle(const TerminalInput& input);
    std::optional<KeyText> feedEscape(const TerminalInput& input);
    std::optional<KeyText> feedCsi(const TerminalInput& input);
    std::optional<KeyText> feedSs3(const TerminalInput& input);
    std::optional<KeyText> restartWith(const TerminalInput& input);

    State state_ = State::idle;
    bool alt_ = false;  // the sequence came after a second Escape: Alt held with the key
    int firstParameter_ = 0;
    bool sawParameter_ = false;
    bool manyParameters_ = false;
    bool oddParameter_ = false;
};

}  // namespace tonebank::terminal
