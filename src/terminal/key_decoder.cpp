#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "console/cp437.h"

namespace tonebank::terminal {

namespace scan = console::scan;
using console::extendedKey;
using console::kBackspace;
using console::kEnter;
using console::kEscape;
using console::ordinaryKey;
using console::unicodeToCp437;

namespace {

constexpr char32_t kEscapeChar = 27;
constexpr char32_t kDeleteChar = 127;
constexpr int kParameterCap = 1000;  // larger parameters mean nothing to us; stop counting

KeyText functionKey(int number) {
    if (number <= 10) return extendedKey(scan::kF1 + number - 1);
    return extendedKey(number == 11 ? scan::kF11 : scan::kF12);
}

struct CodeKey {
    int code;
    int scanCode;
};

// The keypad's corners are the PC keypad's Home, PgUp, End and PgDn (Num Lock off); VT220
// keyboards have Find and Select where the PC has Home and End.
constexpr std::array<CodeKey, 17> kCodeKeys = {{
    {curses_key::kDown, scan::kDown},
    {curses_key::kUp, scan::kUp},
    {curses_key::kLeft, scan::kLeft},
    {curses_key::kRight, scan::kRight},
    {curses_key::kHome, scan::kHome},
    {curses_key::kEnd, scan::kEnd},
    {curses_key::kPreviousPage, scan::kPageUp},
    {curses_key::kNextPage, scan::kPageDown},
    {curses_key::kInsertChar, scan::kInsert},
    {curses_key::kDeleteChar, scan::kDelete},
    {curses_key::kA1, scan::kHome},
    {curses_key::kA3, scan::kPageUp},
    {curses_key::kC1, scan::kEnd},
    {curses_key::kC3, scan::kPageDown},
    {curses_key::kFind, scan::kHome},
    {curses_key::kSelect, scan::kEnd},
    {curses_key::kB2, 0},  // the keypad's centre does nothing on the PC either
}};

struct NamedKey {
    std::string_view name;
    char ordinary;  // nonzero: an ordinary key
    int scanCode;   // otherwise: an extended key
};

// The rest of the keypad, as extended terminal descriptions name it.
constexpr std::array<NamedKey, 11> kNamedKeys = {{
    {"ka2", 0, scan::kUp},
    {"kb1", 0, scan::kLeft},
    {"kb3", 0, scan::kRight},
    {"kc2", 0, scan::kDown},
    {"kpZRO", 0, scan::kInsert},
    {"kpDOT", 0, scan::kDelete},
    {"kpADD", '+', 0},
    {"kpSUB", '-', 0},
    {"kpMUL", '*', 0},
    {"kpDIV", '/', 0},
    {"kpCMA", ',', 0},
}};

// The final letters shared by "ESC [" and "ESC O" sequences.
std::optional<KeyText> cursorLetter(char32_t ch) {
    switch (ch) {
        case 'A':
            return extendedKey(scan::kUp);
        case 'B':
            return extendedKey(scan::kDown);
        case 'C':
            return extendedKey(scan::kRight);
        case 'D':
            return extendedKey(scan::kLeft);
        case 'H':
            return extendedKey(scan::kHome);
        case 'F':
            return extendedKey(scan::kEnd);
        default:
            return std::nullopt;
    }
}

// "ESC O x": the application keypad, and F1 to F4.
std::optional<KeyText> ss3Final(char32_t ch) {
    if (auto key = cursorLetter(ch)) return key;
    if (ch >= 'P' && ch <= 'S') return functionKey(static_cast<int>(ch - 'P') + 1);
    switch (ch) {
        case 'M':
            return ordinaryKey(kEnter);
        case 'X':
            return ordinaryKey('=');
        case 'j':
            return ordinaryKey('*');
        case 'k':
            return ordinaryKey('+');
        case 'l':
            return ordinaryKey(',');
        case 'm':
            return ordinaryKey('-');
        case 'o':
            return ordinaryKey('/');
        case 'n':
            return extendedKey(scan::kDelete);
        case 'p':
            return extendedKey(scan::kInsert);
        case 'q':
            return extendedKey(scan::kEnd);
        case 'r':
            return extendedKey(scan::kDown);
        case 's':
            return extendedKey(scan::kPageDown);
        case 't':
            return extendedKey(scan::kLeft);
        case 'v':
            return extendedKey(scan::kRight);
        case 'w':
            return extendedKey(scan::kHome);
        case 'x':
            return extendedKey(scan::kUp);
        case 'y':
            return extendedKey(scan::kPageUp);
        default:
            return std::nullopt;
    }
}

// "ESC [ n ~": the editing keys and the function keys of a VT220-style keyboard.
std::optional<KeyText> tildeKey(int parameter) {
    switch (parameter) {
        case 1:
        case 7:
            return extendedKey(scan::kHome);
        case 2:
            return extendedKey(scan::kInsert);
        case 3:
            return extendedKey(scan::kDelete);
        case 4:
        case 8:
            return extendedKey(scan::kEnd);
        case 5:
            return extendedKey(scan::kPageUp);
        case 6:
            return extendedKey(scan::kPageDown);
        default:
            break;
    }
    if (parameter >= 11 && parameter <= 15) return functionKey(parameter - 10);
    if (parameter >= 17 && parameter <= 21) return functionKey(parameter - 11);
    if (parameter == 23 || parameter == 24) return functionKey(parameter - 12);
    return std::nullopt;
}

bool isParameterByte(char32_t ch) {
    return ch >= 0x30 && ch <= 0x3F;
}
bool isIntermediateByte(char32_t ch) {
    return ch >= 0x20 && ch <= 0x2F;
}
bool isFinalByte(char32_t ch) {
    return ch >= 0x40 && ch <= 0x7E;
}

}  // namespace

std::optional<KeyText> keyForCharacter(char32_t ch) {
    switch (ch) {
        case 0:
            return std::nullopt;  // Ctrl-@: a lone NUL would read as half an extended key
        case '\r':
        case '\n':
            return ordinaryKey(kEnter);
        case '\b':
        case kDeleteChar:
            return ordinaryKey(kBackspace);
        default:
            break;
    }
    if (ch < 0x80) return ordinaryKey(static_cast<int>(ch));
    // A character the PC keyboard could type: its CP437 code. The pictographs at codes 1 to 31
    // and 127 are not typed characters there, and would act as control keys here.
    auto code = unicodeToCp437(ch);
    if (!code || *code < 0x80) return std::nullopt;
    return ordinaryKey(*code);
}

std::optional<KeyText> keyForCode(int code, std::string_view name) {
    if (code == curses_key::kBackspace) return ordinaryKey(kBackspace);
    if (code == curses_key::kEnter) return ordinaryKey(kEnter);
    if (code > curses_key::kF0 && code <= curses_key::kF0 + 12) {
        return functionKey(code - curses_key::kF0);
    }
    auto byCode = std::find_if(kCodeKeys.begin(), kCodeKeys.end(),
                               [code](const CodeKey& k) { return k.code == code; });
    if (byCode != kCodeKeys.end()) {
        if (byCode->scanCode == 0) return std::nullopt;
        return extendedKey(byCode->scanCode);
    }
    if (code <= curses_key::kMax || name.empty()) return std::nullopt;
    auto byName = std::find_if(kNamedKeys.begin(), kNamedKeys.end(),
                               [name](const NamedKey& k) { return k.name == name; });
    if (byName == kNamedKeys.end()) return std::nullopt;
    if (byName->ordinary != 0) return ordinaryKey(byName->ordinary);
    return extendedKey(byName->scanCode);
}

std::optional<KeyText> KeyDecoder::feed(const TerminalInput& input) {
    switch (state_) {
        case State::idle:
            return feedIdle(input);
        case State::escape:
            return feedEscape(input);
        case State::csi:
            return feedCsi(input);
        case State::ss3:
            return feedSs3(input);
        case State::linuxFunction: {
            state_ = State::idle;
            bool known = input.kind == TerminalInput::Kind::character && input.value >= 'A' &&
                         input.value <= 'E';
            if (!known) return restartWith(input);
            if (alt_) return std::nullopt;
            return functionKey(static_cast<int>(input.value - 'A') + 1);
        }
    }
    return std::nullopt;
}

std::optional<KeyText> KeyDecoder::pause() {
    bool loneEscape = state_ == State::escape && !alt_;
    state_ = State::idle;
    if (loneEscape) return ordinaryKey(kEscape);
    return std::nullopt;
}

KeyDecoder::Pending KeyDecoder::pending() const {
    switch (state_) {
        case State::idle:
            return Pending::nothing;
        case State::escape:
            return Pending::afterEscape;
        default:
            return Pending::insideSequence;
    }
}

std::optional<KeyText> KeyDecoder::feedIdle(const TerminalInput& input) {
    if (input.kind == TerminalInput::Kind::keyCode) {
        return keyForCode(static_cast<int>(input.value), input.name);
    }
    if (input.value == kEscapeChar) {
        state_ = State::escape;
        alt_ = false;
        return std::nullopt;
    }
    return keyForCharacter(input.value);
}

std::optional<KeyText> KeyDecoder::feedEscape(const TerminalInput& input) {
    if (input.kind == TerminalInput::Kind::character) {
        switch (input.value) {
            case kEscapeChar:
                // Escape, Escape: Alt-Escape, or Alt and a sequence (some terminals send Alt-Up
                // as "ESC ESC [ A"). Never a key: a stray Escape would end the run.
                alt_ = true;
                return std::nullopt;
            case '[':
                state_ = State::csi;
                firstParameter_ = 0;
                manyParameters_ = false;
                oddParameter_ = false;
                sawParameter_ = false;
                return std::nullopt;
            case 'O':
                state_ = State::ss3;
                manyParameters_ = false;
                return std::nullopt;
            default:
                break;
        }
    }
    // Alt and a key: ignored whole.
    state_ = State::idle;
    return std::nullopt;
}

std::optional<KeyText> KeyDecoder::feedCsi(const TerminalInput& input) {
    if (input.kind != TerminalInput::Kind::character) return restartWith(input);
    char32_t ch = input.value;
    if (ch == '[' && !sawParameter_ && !oddParameter_) {
        state_ = State::linuxFunction;  // "ESC [ [ A" to "ESC [ [ E": a Linux console's F1-F5
        return std::nullopt;
    }
    if (isParameterByte(ch)) {
        sawParameter_ = true;
        if (ch >= '0' && ch <= '9') {
            if (!manyParameters_) {
                firstParameter_ =
                    std::min(firstParameter_ * 10 + static_cast<int>(ch - '0'), kParameterCap);
            }
        } else if (ch == ';') {
            manyParameters_ = true;  // a modifier follows: Shift, Ctrl or Alt with the key
        } else {
            oddParameter_ = true;  // private sequences ("ESC [ ?", "ESC [ <"): not keys
        }
        return std::nullopt;
    }
    if (isIntermediateByte(ch)) {
        oddParameter_ = true;
        return std::nullopt;
    }
    if (!isFinalByte(ch)) return restartWith(input);
    state_ = State::idle;
    if (alt_ || manyParameters_ || oddParameter_) return std::nullopt;
    if (ch == '~') return tildeKey(firstParameter_);
    if (firstParameter_ > 1) return std::nullopt;
    return cursorLetter(ch);
}

std::optional<KeyText> KeyDecoder::feedSs3(const TerminalInput& input) {
    if (input.kind != TerminalInput::Kind::character) return restartWith(input);
    char32_t ch = input.value;
    if (isParameterByte(ch)) {
        manyParameters_ = true;  // "ESC O 2 P": a modified function key
        return std::nullopt;
    }
    if (!isFinalByte(ch)) return restartWith(input);
    state_ = State::idle;
    if (alt_ || manyParameters_) return std::nullopt;
    return ss3Final(ch);
}

// A sequence broken off by something that cannot belong to it: the sequence is dropped and the
// newcomer read afresh.
std::optional<KeyText> KeyDecoder::restartWith(const TerminalInput& input) {
    state_ = State::idle;
    return feedIdle(input);
}

}  // namespace tonebank::terminal
