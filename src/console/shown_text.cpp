#include "console/shown_text.h"

#include <cstdint>
#include <optional>

#include "console/cp437.h"
#include "console/utf8.h"

namespace tonebank::console {
namespace {

void appendGlyph(std::string& out, unsigned char byte) {
    appendUtf8(out, byte == 0 ? U' ' : kCp437ToUnicode[byte]);
}

bool isControl(char32_t ch) {
    return ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
}

}  // namespace

std::string cp437Glyphs(std::string_view bytes) {
    std::string out;
    for (char b : bytes) appendGlyph(out, static_cast<unsigned char>(b));
    return out;
}

std::string shownText(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        std::optional<char32_t> ch = decodeUtf8(text, at);
        if (ch && !isControl(*ch)) {
            out.append(text.substr(start, at - start));
            continue;
        }
        // A control character or a stray byte: each of its bytes as a glyph, never as itself.
        if (!ch) at = start + 1;
        for (std::size_t k = start; k < at; ++k) {
            appendGlyph(out, static_cast<unsigned char>(text[k]));
        }
    }
    return out;
}

std::string clippedText(std::string_view text, std::size_t maxCharacters) {
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size(); ++characters) {
        if (characters == maxCharacters) return std::string(text.substr(0, at)) + "…";
        // A character is a byte that begins one and the bytes that continue it.
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return std::string(text);
}

}  // namespace tonebank::console
