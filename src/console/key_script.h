// Key scripts: a line of text naming the keys to type, as the batch tool and tests write them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace tonebank::console {

// The most times one `<Name*N>` may repeat its key.
inline constexpr long kMaxKeyRepeat = 100000;
// The most keys one script may type in all: a short script of many repeats must not take all
// the memory there is.
inline constexpr std::size_t kMaxScriptKeys = 1000000;

// Reads `script` as keys: a plain character is typed as itself (a non-ASCII one as its CP437
// code); `<Name>` is a named key (Enter, Esc, Tab, Bksp, Space, Up, Down, Left, Right, PgUp,
// PgDn, Home, End, Ins, Del, F1 to F12, any letter case; Bs for Bksp), `<lt>` a literal '<',
// `<65>` the one-character key with code 65 (1 to 255), and `<Name*N>` types the key N times. On a
// fault (a script of more than kMaxScriptKeys keys among them), nothing, with `*error` (when given)
// saying what is wrong at which character position, counting from 1.
std::optional<std::vector<KeyText>> parseKeyScript(std::string_view script, std::string* error);

}  // namespace tonebank::console
