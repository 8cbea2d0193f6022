// Writing the texts that formatUsing makes: one character at a time, so they wrap at the row's
// end but never jump to the next row first the way a long `write` does.
#pragma once

#include <string_view>

#include "console/text_screen.h"

namespace tonebank::screen {

inline void writeFormatted(console::TextScreen& screen, std::string_view text,
                           console::Controls controls = console::Controls::act) {
    for (const char& c : text) screen.write(std::string_view(&c, 1), controls);
}

inline void writeLineFormatted(console::TextScreen& screen, std::string_view text,
                               console::Controls controls = console::Controls::act) {
    writeFormatted(screen, text, controls);
    screen.newLine();
}

}  // namespace tonebank::screen
