// Key texts: one character for an ordinary key, or NUL followed by the scan code for an extended
// key, as the keyboard delivers them.
#pragma once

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

inline KeyText extendedKey(int scanCode) {
    return KeyText{'\0', static_cast<char>(scanCode)};
}
inline KeyText ordinaryKey(int code) {
    return KeyText(1, static_cast<char>(code));
}

}  // namespace tonebank::console
