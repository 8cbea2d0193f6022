// Text from outside the program made safe to print on a terminal: a sound's name from a bank, a
// file name or an argument as typed. No byte of it reaches the terminal as a control code, so a
// name can't change the terminal's title, colours or cursor.
#pragma once

#include <string>
#include <string_view>

namespace tonebank::console {

// Bytes in the bank's own character set, as UTF-8: each its CP437 glyph (1 to 31 and 127 their
// pictographs), NUL a space, as the editor's screen shows a sound's name.
std::string cp437Glyphs(std::string_view bytes);

// A file name, an argument or a message quoting them, as UTF-8 to print: its UTF-8 characters as
// they are, every control character (C0, DEL, C1) and every byte that is not UTF-8 as the CP437
// glyph of its byte.
std::string shownText(std::string_view text);

// What a message quotes of a token from outside: all of it up to `maxCharacters` characters,
// else its first ones followed by "…", so that a line of a megabyte gives a message of a line.
inline constexpr std::size_t kQuotedCharacters = 40;
std::string clippedText(std::string_view text, std::size_t maxCharacters = kQuotedCharacters);

}  // namespace tonebank::console
