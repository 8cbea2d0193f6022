#include "terminal/terminal_look.h"

#include <algorithm>

namespace tonebank::terminal {
namespace {

// The PC's colour order has blue and red swapped against ANSI's, and so cyan and brown
// (yellow).
constexpr std::array<int, 8> kAnsiOfDarkColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kFirstLowerHalfLine = 4;  // of the 8 scan lines of a text cell

}  // namespace

ColourDepth colourDepthOf(bool hasColours, int colourCount) {
    if (!hasColours || colourCount < 8) return ColourDepth::none;
    return colourCount >= 16 ? ColourDepth::sixteen : ColourDepth::eight;
}

int ansiColour(int textColour) {
    int colour = textColour & 15;
    return kAnsiOfDarkColour[colour & 7] + (colour & 8);
}

CellColours cellColours(int foreground, int background, ColourDepth depth) {
    int fg = ansiColour(foreground);
    int bg = ansiColour(background & 7);
    bool bright = fg >= 8;
    switch (depth) {
        case ColourDepth::sixteen:
            return {fg, bg, false, false};
        case ColourDepth::eight:
            return {fg & 7, bg, bright, false};
        case ColourDepth::none:
            break;
    }
    // Without colour, what the colours set apart is told by bold and reverse video. Bright
    // text is bold. Dark text on light grey is a highlight bar (the selected sound): reverse.
    // Bright text on a coloured ground (the focused frame, the sample under the cursor) is
    // reverse as well, so that it stands out from the grey text beside it even where it is
    // blank: the grey input field then shows as a plain gap in the focused frame's edge.
    const bool onLightGrey = bg == 7;
    const bool brightOnColour = bright && bg != 0;
    return {7, 0, bright, onLightGrey || brightOnColour};
}

PairTable::Lookup PairTable::pairFor(int foreground, int background) {
    std::int16_t& slot =
        pairs_.at(static_cast<std::size_t>((foreground & 15) * 8 + (background & 7)));
    if (slot != 0) return {slot, false};
    if (nextPair_ >= pairCount_) return {0, false};
    slot = static_cast<std::int16_t>(nextPair_++);
    return {slot, true};
}

CursorStyle cursorStyleOf(const CursorShape& shape) {
    if (!shape.visible) return CursorStyle::hidden;
    return shape.startLine >= kFirstLowerHalfLine ? CursorStyle::underline : CursorStyle::block;
}

int cursorStyleParameter(CursorStyle style) {
    return style == CursorStyle::block ? 1 : 3;  // blinking block, blinking underline
}

std::vector<std::string> wrapWords(std::string_view text, int width) {
    std::vector<std::string> lines;
    if (width < 1) return lines;
    std::string line;
    auto limit = static_cast<std::size_t>(width);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.find(' ', at), text.size());
        std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() > limit) {
            lines.push_back(std::move(line));
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        while (line.size() > limit) {
            lines.push_back(line.substr(0, limit));
            line.erase(0, limit);
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::string withoutPadding(std::string_view capability) {
    std::string out;
    out.reserve(capability.size());
    for (std::size_t i = 0; i < capability.size(); ++i) {
        if (capability[i] == '$' && i + 1 < capability.size() && capability[i + 1] == '<') {
            std::size_t end = capability.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out += capability[i];
    }
    return out;
}

}  // namespace tonebank::terminal
