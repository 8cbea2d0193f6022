// How a CP437 code is drawn where the user's locale cannot show its Unicode character.
#pragma once

#include <cstdint>

namespace tonebank::terminal {

struct PlainGlyph {
    char ascii;        // a printable ASCII character that looks like it
    char lineDrawing;  // the VT100 line-drawing character for it ('q' is ─), or 0 for none
};

PlainGlyph plainGlyph(std::uint8_t code);

}  // namespace tonebank::terminal
