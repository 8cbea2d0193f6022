#include "terminal/cp437_fallback.h"

#include <string_view>

namespace tonebank::terminal {
namespace {

// Codes 0 to 31: the pictographs (code 0 is an empty cell).
constexpr std::string_view kAsciiLow = " oo****o#o#oodd*><|!PS_|^v><L-^v";
constexpr std::string_view kLinesLow = "    `  ~                -.+,    ";

// Codes 128 to 255, sixteen to a row: letters without their accents, then the box, block and
// mathematical characters.
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#_[]\""
    "aBGpSsutFOOd8fen"
    "=+><||/~o..vn2# ";
constexpr std::string_view kLinesHigh =
    "                "
    "            }   "
    "                "
    "aaaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjl0    "
    "   {            "
    " gzy    f~      ";

static_assert(kAsciiLow.size() == 32 && kLinesLow.size() == 32);
static_assert(kAsciiHigh.size() == 128 && kLinesHigh.size() == 128);

char orNothing(char ch) {
    return ch == ' ' ? '\0' : ch;
}

}  // namespace

PlainGlyph plainGlyph(std::uint8_t code) {
    if (code < 32) return {kAsciiLow[code], orNothing(kLinesLow[code])};
    if (code == 127) return {'^', '\0'};  // ⌂
    if (code < 128) return {static_cast<char>(code), '\0'};
    return {kAsciiHigh[code - 128], orNothing(kLinesHigh[code - 128])};
}

}  // namespace tonebank::terminal
