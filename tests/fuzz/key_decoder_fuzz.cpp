// Fuzzes the key decoder with what a terminal can send: characters (escape sequences among them),
// key codes and pauses. Every key it gives is a key text the editor knows the form of, and after
// a pause, whatever came before, the next key's characters or sequence give that key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_checks.h"
#include "terminal/key_decoder.h"

using namespace tonebank;
using fuzzing::check;
using fuzzing::isKeyText;
using terminal::KeyDecoder;
using terminal::TerminalInput;

namespace {

// The bytes terminals put in sequences, so that short inputs reach deep into the decoder.
constexpr char32_t kSequenceCharacters[] = {0x1B, '[', 'O', ';', '~', '?',  '<',  '0', '1',
                                            '2',  '5', '9', 'A', 'B', 'C',  'D',  'H', 'F',
                                            'P',  'Q', ' ', '$', 'a', 0x7F, 0x08, '\r'};
// Whole keys as terminals send them, each with the key it must give.
struct Sequence {
    std::u32string_view text;
    console::KeyText key;
};
const Sequence kSequences[] = {
    {U"a", "a"},
    {U"\r", console::ordinaryKey(console::kEnter)},
    {U"\x1b[A", console::extendedKey(console::scan::kUp)},
    {U"\x1bOP", console::extendedKey(console::scan::kF1)},
    {U"\x1b[5~", console::extendedKey(console::scan::kPageUp)},
    {U"\x1b[24~", console::extendedKey(console::scan::kF12)},
    {U"\x1b[[C", console::extendedKey(console::scan::kF1 + 2)},
};

constexpr const char* kExtraKeyNames[] = {"kpADD", "kpSUB", "kUP5", "kDN", "kLFT3", "kRIT7", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KeyDecoder decoder;
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        const std::uint8_t op = next();
        std::optional<console::KeyText> key;
        switch (op % 8) {
            case 0: {  // a pause: nothing more is waiting, and the next key reads whole
                key = decoder.pause();
                check(decoder.pending() == KeyDecoder::Pending::nothing);
                if (key) check(isKeyText(*key));
                const Sequence& sequence = kSequences[next() % std::size(kSequences)];
                for (std::size_t i = 0; i + 1 < sequence.text.size(); ++i) {
                    check(!decoder.feed(TerminalInput::character(sequence.text[i])));
                }
                key = decoder.feed(TerminalInput::character(sequence.text.back()));
                check(key == sequence.key);
                check(decoder.pending() == KeyDecoder::Pending::nothing);
                continue;
            }
            case 1: {  // any character, as the library hands wide characters over
                const char32_t ch = next() | (next() << 8) | ((next() & 0x1F) << 16);
                key = decoder.feed(TerminalInput::character(ch));
                break;
            }
            case 2: {  // a key code of the library's standard set or a terminal's extra one
                const int code = (next() | (next() << 8)) % 01000 + 0400;
                key = decoder.feed(TerminalInput::keyCode(
                    code, kExtraKeyNames[next() % std::size(kExtraKeyNames)]));
                break;
            }
            default:
                key = decoder.feed(TerminalInput::character(
                    kSequenceCharacters[next() % std::size(kSequenceCharacters)]));
                break;
        }
        if (key) check(isKeyText(*key));
    }
    return 0;
}
