/*
 * Names a key text for display by its shape: NUL plus a scan code goes to the extended names, a
 * single character to the ordinary ones. A key without a name of its own is given by its number,
 * and a text of any other length, the empty one included, is an unknown key.
 */
#include "console/key.h"

#include <array>
#include <utility>

namespace tonebank::console {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 10> kExtendedNames = {{
    {scan::kHome, "Home"},
    {scan::kUp, "Up"},
    {scan::kPageUp, "Page Up"},
    {scan::kLeft, "Left"},
    {scan::kRight, "Right"},
    {scan::kEnd, "End"},
    {scan::kDown, "Down"},
    {scan::kPageDown, "Page Down"},
    {scan::kInsert, "Insert"},
    {scan::kDelete, "Delete"},
}};

std::string extendedName(int scanCode) {
    // F1 to F10 have consecutive scan codes, 59 to 68, so 63 gives F5.
    if (scanCode >= scan::kF1 && scanCode < scan::kF1 + 10) {
        return "F" + std::to_string(scanCode - scan::kF1 + 1);
    }
    if (scanCode == scan::kF11) return "F11";
    if (scanCode == scan::kF12) return "F12";
    for (const auto& [code, name] : kExtendedNames) {
        if (code == scanCode) return std::string(name);
    }
    return "extended " + std::to_string(scanCode);
}

}  // namespace

std::string keyName(std::string_view key) {
    // Through unsigned char, a scan code above 127, such as 133 for F11, stays positive where char
    // is signed.
    if (key.size() == 2 && key[0] == '\0') return extendedName(static_cast<unsigned char>(key[1]));
    if (key.size() != 1) return "unknown key";
    const auto code = static_cast<unsigned char>(key[0]);
    switch (code) {
        case kEnter:
            return "Enter";
        case kEscape:
            return "Escape";
        case kBackspace:
            return "Backspace";
        case kTab:
            return "Tab";
        case ' ':
            return "Space";
        default:
            if (code > ' ' && code < 127) return std::string(key);
            return "code " + std::to_string(code);
    }
}

}  // namespace tonebank::console
