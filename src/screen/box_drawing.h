// The CP437 double-line box characters the screens draw their boxes and frames with, and runs of
// one character.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace tonebank::screen {

inline constexpr char kTopLeft = '\xC9';      // ╔
inline constexpr char kTopRight = '\xBB';     // ╗
inline constexpr char kBottomLeft = '\xC8';   // ╚
inline constexpr char kBottomRight = '\xBC';  // ╝
inline constexpr char kHorizontal = '\xCD';   // ═
inline constexpr char kVertical = '\xBA';     // ║

// `count` times `ch`; none for a count below 1.
inline std::string repeated(char ch, int count) {
    return std::string(static_cast<std::size_t>(std::max(count, 0)), ch);
}

}  // namespace tonebank::screen
