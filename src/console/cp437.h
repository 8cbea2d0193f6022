// The CP437 character set as Unicode: how each screen code is shown, and how a typed character
// becomes a screen code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tonebank::console {

// Code 0 maps to U+0000 (shown as an empty cell); 1 to 31 and 127 are the PC's pictographs.
extern const std::array<char32_t, 256> kCp437ToUnicode;

// The code a Unicode character has in CP437, or nothing when CP437 lacks it. Codes 1 to 31 and
// 127 come back for their pictographs only; control characters have no code.
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);

}  // namespace tonebank::console
