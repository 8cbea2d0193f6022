// Key texts: one character for an ordinary key, or NUL followed by the scan code for an extended
// key, as the keyboard delivers them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tonebank::console {

using KeyText = std::string;

inline constexpr char kEnter = 13;
inline constexpr char kEscape = 27;
inline constexpr char kBackspace = 8;
inline constexpr char kTab = 9;

// Scan codes of the extended keys.
namespace scan {
inline constexpr int kF1 = 59;  // F1..F10 are 59..68
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPageUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPageDown = 81;
inline constexpr int kInsert = 82;
inline constexpr int kDelete = 83;
inline constexpr int kF11 = 133;
inline constexpr int kF12 = 134;
}  // namespace scan

namespace detail {
// Every extended key's text, so that a constant can refer to one.
inline constexpr auto kExtendedKeyTexts = [] {
    std::array<std::array<char, 2>, 256> texts{};
    for (std::size_t code = 0; code < texts.size(); ++code) {
        texts[code] = {'\0', static_cast<char>(code)};
    }
    return texts;
}();
}  // namespace detail

// The text of the extended key with scan code `scanCode` (0 to 255): NUL, then the scan code.
// A constant, for tables of keys.
constexpr std::string_view extendedKeyText(int scanCode) {
    return {detail::kExtendedKeyTexts[static_cast<std::size_t>(scanCode)].data(), 2};
}
inline KeyText extendedKey(int scanCode) {
    return KeyText(extendedKeyText(scanCode));
}
inline KeyText ordinaryKey(int code) {
    return KeyText(1, static_cast<char>(code));
}

// The key as a keyboard's keycap names it, for lists of keys: "Enter", "Escape", "Space",
// "Page Up", "F5", or a printable character as itself; any other key by its code, "code 3" or
// "extended 90".
std::string keyName(std::string_view key);

}  // namespace tonebank::console
