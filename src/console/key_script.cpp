/*
 * Turns a script into key texts in one pass. The parser hands the character it stands on to one of
 * two readers, for '<...>' keys or for plain characters; each checks its piece, appends the keys
 * and moves the byte index and the character position past it. The first fault stores a message
 * and ends the parse, so a caller gets all the keys or none.
 */
#include "console/key_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

#include "console/cp437.h"
#include "console/utf8.h"

namespace tonebank::console {
namespace {

struct NamedKey {
    std::string_view name;
    KeyText key;
};

// Names stand in lower case, since findNamedKey lowers the script's name before comparing; an
// entry with a capital could never match.
const std::array<NamedKey, 29> kNamedKeys = {{
    {"enter", ordinaryKey(kEnter)},
    {"esc", ordinaryKey(kEscape)},
    {"tab", ordinaryKey(kTab)},
    {"bksp", ordinaryKey(kBackspace)},
    {"bs", ordinaryKey(kBackspace)},
    {"space", ordinaryKey(' ')},
    {"lt", ordinaryKey('<')},
    {"up", extendedKey(scan::kUp)},
    {"down", extendedKey(scan::kDown)},
    {"left", extendedKey(scan::kLeft)},
    {"right", extendedKey(scan::kRight)},
    {"pgup", extendedKey(scan::kPageUp)},
    {"pgdn", extendedKey(scan::kPageDown)},
    {"home", extendedKey(scan::kHome)},
    {"end", extendedKey(scan::kEnd)},
    {"ins", extendedKey(scan::kInsert)},
    {"del", extendedKey(scan::kDelete)},
    {"f1", extendedKey(scan::kF1)},
    {"f2", extendedKey(scan::kF1 + 1)},
    {"f3", extendedKey(scan::kF1 + 2)},
    {"f4", extendedKey(scan::kF1 + 3)},
    {"f5", extendedKey(scan::kF1 + 4)},
    {"f6", extendedKey(scan::kF1 + 5)},
    {"f7", extendedKey(scan::kF1 + 6)},
    {"f8", extendedKey(scan::kF1 + 7)},
    {"f9", extendedKey(scan::kF1 + 8)},
    {"f10", extendedKey(scan::kF1 + 9)},
    {"f11", extendedKey(scan::kF11)},
    {"f12", extendedKey(scan::kF12)},
}};

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A key by its name, or <N> for the one-character key with code N (1 to 255).
std::optional<KeyText> findNamedKey(std::string_view name) {
    int code = 0;
    auto [end, fault] = std::from_chars(name.data(), name.data() + name.size(), code);
    // Only a name that is a number to its last character counts as a code: <65> is 'A', and <5> is
    // code 5, not the digit. <f5> fails the conversion and goes on to the table.
    if (fault == std::errc{} && end == name.data() + name.size()) {
        if (code < 1 || code > 255) return std::nullopt;
        return ordinaryKey(code);
    }
    const std::string wanted = lowerCase(name);
    auto it = std::find_if(kNamedKeys.begin(), kNamedKeys.end(),
                           [&](const NamedKey& k) { return k.name == wanted; });
    if (it == kNamedKeys.end()) return std::nullopt;
    return it->key;
}

// Reads a script left to right, counting characters (not bytes) for the messages.
class Parser {
  public:
    explicit Parser(std::string_view script) : script_(script) {}

    // An empty script gives an empty list, not a fault. The keys are moved out, so a parser is
    // good for one call.
    std::optional<std::vector<KeyText>> parse() {
        while (at_ < script_.size()) {
            if (!(script_[at_] == '<' ? namedKey() : plainCharacter())) return std::nullopt;
        }
        return std::move(keys_);
    }

    const std::string& error() const { return error_; }

  private:
    bool fail(std::size_t position, std::string what) {
        error_ = what + " at position " + std::to_string(position);
        return false;
    }

    bool plainCharacter() {
        // decodeUtf8 moves at_ past the character it reads; position_ stays behind until the key
        // is stored, so that the messages below name this character.
        std::optional<char32_t> ch = decodeUtf8(script_, at_);
        if (!ch) return fail(position_, "invalid UTF-8");
        if (*ch < 32 || *ch == 127) {
            return fail(position_, "control character " + std::to_string(*ch) +
                                       " (name the key instead, such as <Enter> or <Tab>)");
        }
        // ASCII codes are the same in CP437, so only characters from 128 up need the lookup.
        std::optional<std::uint8_t> code =
            *ch < 128 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*ch))
                      : unicodeToCp437(*ch);
        if (!code) {
            std::string shown;
            appendUtf8(shown, *ch);
            return fail(position_, "'" + shown + "' has no key (it is not in CP437)");
        }
        if (!roomFor(1)) return fail(position_, tooManyKeys());
        keys_.push_back(ordinaryKey(*code));
        ++position_;
        return true;
    }

    bool namedKey() {
        const std::size_t start = position_;
        // Looking for either bracket catches a '<' that is never closed: in "<Up<Down>" the search
        // stops at the second '<', and the fault is reported at the first.
        const std::size_t close = script_.find_first_of("<>", at_ + 1);
        if (close == std::string_view::npos || script_[close] == '<') {
            return fail(start, "'<' without a closing '>' (write <lt> for a '<')");
        }
        std::string_view inside = script_.substr(at_ + 1, close - at_ - 1);
        // Without a '*', find gives npos and substr takes everything, so name is as long as inside
        // and count stays 1.
        std::string_view name = inside.substr(0, inside.find('*'));
        long count = 1;
        if (name.size() < inside.size()) {
            std::string_view digits = inside.substr(name.size() + 1);
            auto [end, fault] =
                std::from_chars(digits.data(), digits.data() + digits.size(), count);
            // The end check refuses trailing characters, as in <Up*3x>; an empty count, as in
            // <Up*>, fails the conversion itself.
            if (fault != std::errc{} || end != digits.data() + digits.size() || count < 1 ||
                count > kMaxKeyRepeat) {
                return fail(start, "repeat count '" + std::string(digits) +
                                       "' is not a number from 1 to " +
                                       std::to_string(kMaxKeyRepeat));
            }
        }
        if (name.empty()) return fail(start, "key name missing in <" + std::string(inside) + ">");
        std::optional<KeyText> key = findNamedKey(name);
        if (!key) return fail(start, "unknown key <" + std::string(name) + ">");
        if (!roomFor(count)) return fail(start, tooManyKeys());
        keys_.insert(keys_.end(), static_cast<std::size_t>(count), *key);
        // Uses the old at_, so it has to come before the next line. <Up*3> moves position_ on by
        // 6, its characters in the script, not by the 3 keys typed.
        position_ += characterCount(script_.substr(at_, close + 1 - at_));
        at_ = close + 1;
        return true;
    }

    // Asked before keys are added, so a repeat that is too long takes no memory. With 950000 keys
    // stored, 50000 more still fit and 50001 do not.
    bool roomFor(long count) const {
        return keys_.size() + static_cast<std::size_t>(count) <= kMaxScriptKeys;
    }

    static std::string tooManyKeys() {
        return "more than " + std::to_string(kMaxScriptKeys) + " keys in all";
    }

    static std::size_t characterCount(std::string_view text) {
        return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    }

    std::string_view script_;
    std::size_t at_ = 0;        // byte index
    std::size_t position_ = 1;  // character position of `at_`, from 1
    std::vector<KeyText> keys_;
    std::string error_;
};

}  // namespace

std::optional<std::vector<KeyText>> parseKeyScript(std::string_view script, std::string* error) {
    Parser parser(script);
    auto keys = parser.parse();
    if (!keys && error) *error = parser.error();
    return keys;
}

}  // namespace tonebank::console
