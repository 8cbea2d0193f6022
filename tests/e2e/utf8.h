// UTF-8 to code points and back, for comparing terminal cells with expected text.
#pragma once

#include <string>
#include <string_view>

namespace tonebank::e2e {

// Malformed bytes decode as U+FFFD, one per byte.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

}  // namespace tonebank::e2e
