// Screen dumps: the 80x25 text screen as UTF-8 text, plain or with ANSI colours, for the batch
// tool and for reading screens in tests.
#pragma once

#include <string>

#include "console/text_screen.h"

namespace tonebank::console {

// The 25 rows as UTF-8 (code 0 as a space), each without its trailing spaces, joined by "\n".
std::string dumpText(const TextScreen& screen);

// The rows as dumpText gives them, with SGR codes for the colours (and blink): a code only where
// a colour changes, and a reset at the end of each row that wrote one. Trailing blanks on a
// coloured background are kept, since their colour shows; those on black are dropped.
std::string dumpAnsi(const TextScreen& screen);

}  // namespace tonebank::console
