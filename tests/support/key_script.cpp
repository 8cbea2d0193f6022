#include "support/key_script.h"

#include <cctype>
#include <map>
#include <stdexcept>

namespace tonebank::testing {
namespace {

console::KeyText namedKey(const std::string& name) {
    using console::extendedKey;
    using console::ordinaryKey;
    namespace scan = console::scan;
    static const std::map<std::string, console::KeyText> keys{
        {"Enter", ordinaryKey(console::kEnter)},  {"Esc", ordinaryKey(console::kEscape)},
        {"BS", ordinaryKey(console::kBackspace)}, {"Tab", ordinaryKey(console::kTab)},
        {"Home", extendedKey(scan::kHome)},       {"End", extendedKey(scan::kEnd)},
        {"Left", extendedKey(scan::kLeft)},       {"Right", extendedKey(scan::kRight)},
        {"Up", extendedKey(scan::kUp)},           {"Down", extendedKey(scan::kDown)},
        {"PgUp", extendedKey(scan::kPageUp)},     {"PgDn", extendedKey(scan::kPageDown)},
        {"Ins", extendedKey(scan::kInsert)},      {"Del", extendedKey(scan::kDelete)},
        {"F1", extendedKey(scan::kF1)},
    };
    if (auto it = keys.find(name); it != keys.end()) return it->second;
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front()))) {
        return ordinaryKey(std::stoi(name));
    }
    throw std::invalid_argument("unknown key <" + name + ">");
}

}  // namespace

std::deque<console::KeyText> keyScript(std::string_view script) {
    std::deque<console::KeyText> keys;
    for (std::size_t at = 0; at < script.size(); ++at) {
        if (script[at] == '<') {
            std::size_t end = script.find('>', at);
            if (end == std::string_view::npos) throw std::invalid_argument("unclosed <");
            keys.push_back(namedKey(std::string(script.substr(at + 1, end - at - 1))));
            at = end;
        } else {
            keys.push_back(console::ordinaryKey(static_cast<unsigned char>(script[at])));
        }
    }
    return keys;
}

}  // namespace tonebank::testing
