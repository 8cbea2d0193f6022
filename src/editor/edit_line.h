// editLine: the one-row text input field, with insert and overwrite modes and the cursor keys.
#pragma once

#include <string>

#include "console/console.h"
#include "console/key.h"

namespace tonebank::editor {

// The codes editLine returns: the key that ended the edit.
inline constexpr int kEndedByEnter = console::kEnter;
inline constexpr int kEndedByEscape = console::kEscape;
inline constexpr int kEndedByUp = console::scan::kUp;
inline constexpr int kEndedByDown = console::scan::kDown;

// Lets the user edit `text` in a field of `maxLength` cells at (`row`, `column`), light grey on
// magenta, until Enter, Escape, Up or Down; returns that key's code (13, 27, 72 or 80). `text`
// holds what was left in the field on every return, Escape included. A text longer than the field
// is cut to `maxLength` first. The cursor is shown only while a key is awaited.
int editLine(console::Console& console, int column, int row, int maxLength, std::string& text);

}  // namespace tonebank::editor
