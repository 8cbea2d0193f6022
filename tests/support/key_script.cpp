/*
 * Turns a key script into the queue of keys a scripted host takes, and throws with the script and
 * the parser's message when parsing fails.
 */
#include "support/key_script.h"

#include <stdexcept>
#include <string>

#include "console/key_script.h"

namespace tonebank::testing {

std::deque<console::KeyText> keyScript(std::string_view script) {
    std::string error;
    auto keys = console::parseKeyScript(script, &error);
    if (!keys) throw std::invalid_argument("key script \"" + std::string(script) + "\": " + error);
    return std::deque<console::KeyText>(keys->begin(), keys->end());
}

}  // namespace tonebank::testing
