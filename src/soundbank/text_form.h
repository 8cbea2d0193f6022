// The bank as line-oriented text for people and for version control: the writer (dump), the
// reader with errors by line and column, and the file a text builds.
//
// The text: '#' begins a comment (but not as the sharp of a note: C#5); blank lines are ignored;
// the first other
// line is "tonebank-text 1". `sound N "NAME" ATTR1 ATTR2` begins sound N (1 to 63), followed by
// its words, any number to a line: a divisor (2712, 0x0A98), `off` (0000), a note (A4, C#5, Bb3)
// or a frequency (440Hz, 523.25hz), each optionally followed by *N for N repeats. The end word
// FF FF is added to every sound. Sounds the text does not mention hold their end word only. Plain
// directives carry what else a file holds: `header` (16 bytes, written as they stand), `trailer`
// (the bytes after the last sound; 13 10 when not given), and within a sound `name-tail` (the name
// field's bytes after its NUL), `no-end` (no FF FF added) and `tail-byte` (one byte after the
// words).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "soundbank/bank_image.h"
#include "soundbank/sound_bank.h"

namespace tonebank::soundbank {

inline constexpr std::string_view kTextFormatName = "tonebank-text";
inline constexpr int kTextFormatVersion = 1;

// What a text describes: the sounds, and the file's own header and trailing bytes where they
// differ from what a save writes.
struct BankText {
    SoundBank bank;  // the records' offsets are 0: the image gives them
    std::optional<std::array<std::uint8_t, kHeaderBytes>> header;
    std::optional<Bytes> trailer;
    std::array<bool, kSoundCount> given{};  // the sounds the text has a `sound` line for
};

// The text of `bank`, as loaded from `file`: every sound that holds anything (a name, attributes
// or data), or only the sounds in `numbers` (1 to 63), in the order given. A whole dump also
// carries the header and the trailing bytes when a build would not give them back by itself.
std::string dumpBankText(const Bytes& file, const SoundBank& bank,
                         const std::vector<int>& numbers = {});

// A word as dump writes it, without the line's end: "2760  # 432.3 Hz  A4 -31c", "off".
std::string wordText(std::uint16_t word);

// Where a bank laid out as the game's own files ends its sounds' data: offsets rising without
// gaps from 1024, every sound read from its own offset, all of it within the file. Nothing for
// any other layout, whose bytes after the sounds a build does not try to give back.
std::optional<std::size_t> gameLayoutEnd(const Bytes& file, const SoundBank& bank);

struct TextError {
    int line = 0;    // 1-based
    int column = 0;  // 1-based, in characters
    std::string message;
};

// "LINE:COLUMN: message".
std::string describe(const TextError& error);

struct TextParse {
    std::optional<BankText> text;    // set only when there are no errors
    std::vector<TextError> errors;   // the first twenty errors, in the order of the text
    std::size_t unlistedErrors = 0;  // how many more there were
};

// Reads a text, refusing sounds and banks that would outgrow the file's limits.
TextParse parseBankText(std::string_view text);

// The file a text builds: laid out as a save lays it out, with the text's header and trailer
// when it gives them. A sound the text does not give holds its end word FF FF and nothing else,
// so that the game, which reads on past a sound that holds nothing into the next one, hears
// nothing there.
ImageResult textImage(const BankText& text);

}  // namespace tonebank::soundbank
