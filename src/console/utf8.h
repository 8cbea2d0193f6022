// UTF-8 encoding and decoding of single characters, for text that leaves or enters the program.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tonebank::console {

// Appends `ch` to `out` in UTF-8.
void appendUtf8(std::string& out, char32_t ch);

// Decodes the character that starts at byte `at` of `text` and advances `at` past it; nothing
// (and `at` unchanged) for a malformed, overlong or truncated sequence or a surrogate.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at);

}  // namespace tonebank::console
