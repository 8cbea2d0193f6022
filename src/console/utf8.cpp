/*
 * Converts between code points and UTF-8 bytes, where the size of the code point alone decides how
 * many bytes it takes. The encoder writes the bits it is given as they are; the decoder gathers a
 * whole sequence, checks the result and only then moves the caller's position.
 */
#include "console/utf8.h"

namespace tonebank::console {

void appendUtf8(std::string& out, char32_t ch) {
    auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
    if (ch < 0x80) {
        byte(ch);
    } else if (ch < 0x800) {
        // The high bits go in the lead byte and the low six in the next: 0xE9 gives 0xC3, 0xA9.
        byte(0xC0 | (ch >> 6));
        byte(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        byte(0xE0 | (ch >> 12));
        byte(0x80 | ((ch >> 6) & 0x3F));
        byte(0x80 | (ch & 0x3F));
    } else {
        byte(0xF0 | (ch >> 18));
        byte(0x80 | ((ch >> 12) & 0x3F));
        byte(0x80 | ((ch >> 6) & 0x3F));
        byte(0x80 | (ch & 0x3F));
    }
}

std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at) {
    if (at >= text.size()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t ch = 0;
    char32_t smallest = 0;  // below this the sequence is overlong
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        ch = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        ch = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        ch = lead & 0x07;
        smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    // `at` is inside the text here, so the subtraction cannot wrap, and the loop below stays in
    // bounds.
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        ch = (ch << 6) | (next & 0x3F);
    }
    // 0xC0 0x80 decodes to 0, which is below 0x80 and so refused.
    if (ch < smallest || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
    at += length;
    return ch;
}

}  // namespace tonebank::console
