/*
 * Feeds a KeyDecoder scripted input and compares the keys that come out with the PC keys expected.
 * A table row lists Steps, which decode() passes one at a time to a fresh decoder; a step may or
 * may not complete a key, and a last pause settles whatever is still waiting. expectCases() runs
 * the rows and prints both key lists where they differ. The final test leaves the pause out and
 * looks at the decoder's state between inputs instead.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonebank::terminal {
namespace {

namespace scan = console::scan;
using console::extendedKey;
using console::kBackspace;
using console::kEnter;
using console::kEscape;
using console::kTab;
using console::ordinaryKey;

// One step of what the terminal library hands over: a character, a key code, or the moment
// when no more input is waiting.
struct Step {
    // The kind decides which of the other fields count: ch for a character, code and name for a
    // key code, none for a pause.
    enum class Kind { character, code, pause };
    Kind kind;
    char32_t ch = 0;
    int code = 0;
    const char* name = "";
};

Step ch(char32_t c) {
    return {Step::Kind::character, c};
}
Step code(int c, const char* name = "") {
    // The initializers follow the order of the fields, so the 0 fills the unused ch and lets c
    // land in code.
    return {Step::Kind::code, 0, c, name};
}
Step pause() {
    return {Step::Kind::pause};
}

// The characters of a string, one step each.
std::vector<Step> chars(std::u32string_view text) {
    std::vector<Step> steps;
    for (char32_t c : text) steps.push_back(ch(c));
    return steps;
}

// A new decoder per call keeps a half-read sequence in one row from reaching the next.
std::vector<KeyText> decode(const std::vector<Step>& steps) {
    KeyDecoder decoder;
    std::vector<KeyText> keys;
    for (const Step& step : steps) {
        // Declared inside the loop so that it starts empty at each step. A step in the middle of a
        // sequence leaves it empty and adds nothing to the result.
        std::optional<KeyText> key;
        switch (step.kind) {
            case Step::Kind::character:
                key = decoder.feed(TerminalInput::character(step.ch));
                break;
            case Step::Kind::code:
                key = decoder.feed(TerminalInput::keyCode(step.code, step.name));
                break;
            case Step::Kind::pause:
                key = decoder.pause();
                break;
        }
        if (key) keys.push_back(*key);
    }
    // Settles input that a row leaves open, such as a trailing Escape. A row that already ends in
    // pause() gets a second one here, which must yield nothing: {ch(27), pause()} expects one
    // Escape, not two.
    if (auto last = decoder.pause()) keys.push_back(*last);
    return keys;
}

// Printable text for a failure message: "0 72" for Up.
std::string show(const std::vector<KeyText>& keys) {
    std::string out;
    for (const KeyText& key : keys) {
        out += "[";
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (i > 0) out += ' ';
            // Where char is signed, code 130 would print as -126 without the cast.
            out += std::to_string(static_cast<unsigned char>(key[i]));
        }
        out += "]";
    }
    return out;
}

KeyText ext(int scanCode) {
    return extendedKey(scanCode);
}
KeyText key(int code) {
    return ordinaryKey(code);
}

// The rows share this one number for different keys, so the decoder has to tell them apart by
// name: with "kpADD" it is '+', with "kpSUB" it is '-', and with no name it is no key.
constexpr int kExtraKeyCode = curses_key::kMax + 40;  // the library numbers extra keys itself

struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<KeyText> keys;
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        auto keys = decode(c.steps);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(keys, c.keys) << c.what << ": got " << show(keys) << ", want " << show(c.keys);
    }
}

TEST(KeyDecoder, CharactersBecomeOrdinaryKeys) {
    // Characters beyond ASCII come out under their CP437 code, not their Unicode number: é is
    // U+00E9, or 233, but key 130. The pictographs that CP437 places at control codes are dropped,
    // because ♪ at 13 would be the same key as kEnter. Input with no usable code gives an empty
    // list, not a substitute key.
    expectCases({
        {"a letter", {ch('a')}, {key('a')}},
        {"a space", {ch(' ')}, {key(' ')}},
        {"a tilde", {ch('~')}, {key('~')}},
        {"CR is Enter", {ch('\r')}, {key(kEnter)}},
        {"LF is Enter", {ch('\n')}, {key(kEnter)}},
        {"DEL is Backspace", {ch(127)}, {key(kBackspace)}},
        {"^H is Backspace", {ch(8)}, {key(kBackspace)}},
        {"Tab", {ch('\t')}, {key(kTab)}},
        {"Ctrl-C is a key, not a signal", {ch(3)}, {key(3)}},
        {"Ctrl-Z is a key, not a signal", {ch(26)}, {key(26)}},
        {"Ctrl-S is a key, not flow control", {ch(19)}, {key(19)}},
        {"Ctrl-@ would look like half an extended key", {ch(0)}, {}},
        {"e acute has a CP437 code", {ch(U'é')}, {key(130)}},
        {"u umlaut", {ch(U'ü')}, {key(129)}},
        {"pound sign", {ch(U'£')}, {key(156)}},
        {"no-break space", {ch(U'\u00A0')}, {key(255)}},
        {"the euro sign is not in CP437", {ch(U'€')}, {}},
        {"a C1 control", {ch(U'\u0085')}, {}},
        {"a CJK character", {ch(U'日')}, {}},
        {"the pictograph at code 13 must not act as Enter", {ch(U'♪')}, {}},
        {"the pictograph at code 1", {ch(U'☺')}, {}},
        {"several keys in a row", chars(U"s1é"), {key('s'), key('1'), key(130)}},
    });
}

TEST(KeyDecoder, KeyCodesBecomeExtendedKeys) {
    // F1 to F10 run on from scan code 59, so F10 is 59 + 9 = 68, while F11 and F12 have constants
    // of their own. The leading 0 makes 0541 and 0631 octal, that is 353 and 409. The rows with
    // Shift or Ctrl expect no key at all, so that Shift-Delete can't act as a plain Delete.
    expectCases({
        {"Up", {code(curses_key::kUp)}, {ext(scan::kUp)}},
        {"Down", {code(curses_key::kDown)}, {ext(scan::kDown)}},
        {"Left", {code(curses_key::kLeft)}, {ext(scan::kLeft)}},
        {"Right", {code(curses_key::kRight)}, {ext(scan::kRight)}},
        {"Home", {code(curses_key::kHome)}, {ext(scan::kHome)}},
        {"End", {code(curses_key::kEnd)}, {ext(scan::kEnd)}},
        {"Page Up", {code(curses_key::kPreviousPage)}, {ext(scan::kPageUp)}},
        {"Page Down", {code(curses_key::kNextPage)}, {ext(scan::kPageDown)}},
        {"Insert", {code(curses_key::kInsertChar)}, {ext(scan::kInsert)}},
        {"Delete", {code(curses_key::kDeleteChar)}, {ext(scan::kDelete)}},
        {"F1", {code(curses_key::kF0 + 1)}, {ext(59)}},
        {"F10", {code(curses_key::kF0 + 10)}, {ext(68)}},
        {"F11", {code(curses_key::kF0 + 11)}, {ext(scan::kF11)}},
        {"F12", {code(curses_key::kF0 + 12)}, {ext(scan::kF12)}},
        {"Shift-F1 (F13) has no PC key", {code(curses_key::kF0 + 13)}, {}},
        {"Backspace key", {code(curses_key::kBackspace)}, {key(kBackspace)}},
        {"keypad Enter", {code(curses_key::kEnter)}, {key(kEnter)}},
        {"keypad upper left", {code(curses_key::kA1)}, {ext(scan::kHome)}},
        {"keypad upper right", {code(curses_key::kA3)}, {ext(scan::kPageUp)}},
        {"keypad lower left", {code(curses_key::kC1)}, {ext(scan::kEnd)}},
        {"keypad lower right", {code(curses_key::kC3)}, {ext(scan::kPageDown)}},
        {"keypad centre", {code(curses_key::kB2)}, {}},
        {"Find", {code(curses_key::kFind)}, {ext(scan::kHome)}},
        {"Select", {code(curses_key::kSelect)}, {ext(scan::kEnd)}},
        {"Shift-Tab", {code(0541)}, {}},
        {"a mouse event", {code(0631)}, {}},
        {"keypad plus by name", {code(kExtraKeyCode, "kpADD")}, {key('+')}},
        {"keypad minus by name", {code(kExtraKeyCode, "kpSUB")}, {key('-')}},
        {"keypad 8 by name", {code(kExtraKeyCode, "ka2")}, {ext(scan::kUp)}},
        {"keypad 0 by name", {code(kExtraKeyCode, "kpZRO")}, {ext(scan::kInsert)}},
        {"keypad point by name", {code(kExtraKeyCode, "kpDOT")}, {ext(scan::kDelete)}},
        {"Ctrl-Up", {code(kExtraKeyCode, "kUP5")}, {}},
        {"Shift-Delete", {code(kExtraKeyCode, "kDC")}, {}},
        {"an extra key without a name", {code(kExtraKeyCode)}, {}},
    });
}

TEST(KeyDecoder, EscapeAloneIsEscapeAndWithMoreIsIgnored) {
    // An Escape character may be the key itself or the start of something longer, and it takes a
    // pause right after it to settle that it is the key. Otherwise it takes its follower with it:
    // 27, 'a', 'b' loses the Escape and the 'a' and yields 'b'. A second Escape doesn't begin
    // afresh, so ESC ESC [ A vanishes whole instead of giving Up.
    expectCases({
        {"Escape, then nothing", {ch(27), pause()}, {key(kEscape)}},
        {"Escape twice, apart", {ch(27), pause(), ch(27), pause()}, {key(kEscape), key(kEscape)}},
        {"Escape, then a letter later", {ch(27), pause(), ch('a')}, {key(kEscape), key('a')}},
        {"Alt-a", {ch(27), ch('a'), pause()}, {}},
        {"Alt-a takes only the one letter", {ch(27), ch('a'), ch('b')}, {key('b')}},
        {"Alt-Enter", {ch(27), ch('\r')}, {}},
        {"Alt and a key code", {ch(27), code(curses_key::kUp)}, {}},
        {"Alt-Escape", {ch(27), ch(27), pause()}, {}},
        {"Alt-Up as Escape and a sequence", chars(U"\x1b\x1b[A"), {}},
        {"Alt-O, cut off", {ch(27), ch('O'), pause()}, {}},
        {"Alt-[, cut off", {ch(27), ch('['), pause()}, {}},
    });
}

TEST(KeyDecoder, SequencesTheLibraryMissedAreDecodedOrSwallowed) {
    // A sequence must be swallowed up to its final byte even when it means no key, or its tail
    // would be typed: in ESC [ 2 space q the q must not appear, while in ESC [ A q the A is final
    // and the q is a key. The numbers before a tilde have gaps: 15 is F5 (63), but F6 (64) is 17.
    // The twenty nines exceed 64 bits and must not turn into a known number. After ESC [ [ one
    // more character belongs to the sequence.
    expectCases({
        {"cursor up", chars(U"\x1b[A"), {ext(scan::kUp)}},
        {"cursor left with parameter 1", chars(U"\x1b[1D"), {ext(scan::kLeft)}},
        {"home", chars(U"\x1b[H"), {ext(scan::kHome)}},
        {"end", chars(U"\x1b[F"), {ext(scan::kEnd)}},
        {"VT220 home", chars(U"\x1b[1~"), {ext(scan::kHome)}},
        {"delete", chars(U"\x1b[3~"), {ext(scan::kDelete)}},
        {"page down", chars(U"\x1b[6~"), {ext(scan::kPageDown)}},
        {"rxvt end", chars(U"\x1b[8~"), {ext(scan::kEnd)}},
        {"F5", chars(U"\x1b[15~"), {ext(63)}},
        {"F6", chars(U"\x1b[17~"), {ext(64)}},
        {"F12", chars(U"\x1b[24~"), {ext(scan::kF12)}},
        {"an unknown tilde key", chars(U"\x1b[99~"), {}},
        {"Ctrl-Up", chars(U"\x1b[1;5A"), {}},
        {"Shift-Delete", chars(U"\x1b[3;2~"), {}},
        {"Shift-Tab", chars(U"\x1b[Z"), {}},
        {"a device attributes report", chars(U"\x1b[?1;2c"), {}},
        {"an SGR mouse report", chars(U"\x1b[<0;10;5M"), {}},
        {"a cursor style sequence echoed back", chars(U"\x1b[2 q"), {}},
        {"a private sequence ending like Delete", chars(U"\x1b[?3~"), {}},
        {"a huge parameter", chars(U"\x1b[99999999999999999999~"), {}},
        {"Linux console F1", chars(U"\x1b[[A"), {ext(59)}},
        {"Linux console F5", chars(U"\x1b[[E"), {ext(63)}},
        {"F1 in SS3 form", chars(U"\x1bOP"), {ext(59)}},
        {"F4 in SS3 form", chars(U"\x1bOS"), {ext(62)}},
        {"application cursor up", chars(U"\x1bOA"), {ext(scan::kUp)}},
        {"application keypad Enter", chars(U"\x1bOM"), {key(kEnter)}},
        {"application keypad plus", chars(U"\x1bOk"), {key('+')}},
        {"application keypad 7", chars(U"\x1bOw"), {ext(scan::kHome)}},
        {"application keypad 5", chars(U"\x1bOu"), {}},
        {"Shift-F1 in SS3 form", chars(U"\x1bO2P"), {}},
        {"keys after a sequence", chars(U"\x1b[Aq"), {ext(scan::kUp), key('q')}},
        {"two sequences back to back",
         chars(U"\x1b[B\x1b[C"),
         {ext(scan::kDown), ext(scan::kRight)}},
    });
}

TEST(KeyDecoder, ABrokenSequenceIsDroppedAndWhatBrokeItIsRead) {
    // Once a sequence has begun, input that cannot belong to it discards the unfinished part and
    // is then read on its own: 27, '[', 13 gives Enter, whereas 27, 13 without the bracket gives
    // nothing. A pause discards the part too, so the 'x' after it arrives as a plain key.
    expectCases({
        {"cut off by a pause", {ch(27), ch('['), ch('1'), pause(), ch('x')}, {key('x')}},
        {"rxvt's Shift-Delete has no final byte",
         {ch(27), ch('['), ch('3'), ch('$'), pause(), ch('x')},
         {key('x')}},
        {"cut off by a key code",
         {ch(27), ch('['), ch('1'), code(curses_key::kUp)},
         {ext(scan::kUp)}},
        {"cut off by Escape", {ch(27), ch('['), ch(27), pause()}, {key(kEscape)}},
        {"cut off by Enter", {ch(27), ch('['), ch('\r')}, {key(kEnter)}},
        {"SS3 cut off by a letter with an accent", {ch(27), ch('O'), ch(U'é')}, {key(130)}},
    });
}

TEST(KeyDecoder, SaysWhatItIsWaitingFor) {
    using Pending = KeyDecoder::Pending;
    struct PendingCase {
        std::u32string_view fed;
        Pending pending;
    };
    // The last literal is split because a hex escape takes as many digits as follow: "\x1ba" would
    // be the single character 0x1BA, not Escape and 'a'. Two Escapes still count as afterEscape,
    // since a sequence may yet follow them.
    const PendingCase cases[] = {
        {U"", Pending::nothing},
        {U"a", Pending::nothing},
        {U"\x1b", Pending::afterEscape},
        {U"\x1b\x1b", Pending::afterEscape},
        {U"\x1b[", Pending::insideSequence},
        {U"\x1b[1;", Pending::insideSequence},
        {U"\x1bO", Pending::insideSequence},
        {U"\x1b[[", Pending::insideSequence},
        {U"\x1b[A", Pending::nothing},
        {U"\x1b"
         U"a",
         Pending::nothing},
    };
    for (const PendingCase& c : cases) {
        KeyDecoder decoder;
        // No pause is sent here, unlike in decode(), because it would settle the very state under
        // test.
        for (char32_t c32 : c.fed) decoder.feed(TerminalInput::character(c32));
        EXPECT_EQ(decoder.pending(), c.pending) << c.fed.size() << " characters fed";
    }
}

}  // namespace
}  // namespace tonebank::terminal
