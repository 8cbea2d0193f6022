// A one-line message on row 25 that stays until the next key, with what it covered put back.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "console/text_screen.h"

namespace tonebank::editor {

inline constexpr int kStatusRow = 25;
inline constexpr int kStatusForeground = 15;  // white
inline constexpr int kStatusBackground = 4;   // on red

class StatusLine {
  public:
    // Shows `text` across row 25, cut at 80 columns and padded with spaces. The cursor and the
    // colours are left as they were. A second message replaces the first but keeps the row as it
    // was before either.
    void show(console::TextScreen& screen, std::string_view text);

    // Puts back the row the message covered; does nothing when no message is shown. The cursor
    // and the colours are left as they were.
    void clear(console::TextScreen& screen);

    bool shown() const { return covered_.has_value(); }

  private:
    std::optional<std::array<console::Cell, console::kColumns>> covered_;
};

}  // namespace tonebank::editor
