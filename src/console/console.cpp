/*
 * Reads keys from the host, whole or, through waitKey, with a two-character key split over two
 * calls; pollKey, nextKey and discardTypedKeys drop a half still owed.
 */
#include "console/console.h"

namespace tonebank::console {

using std::chrono::milliseconds;

KeyText Console::pollKey() {
    pendingScanCode_.reset();
    return host_.readKey(milliseconds{0}).value_or(KeyText{});
}

KeyText Console::nextKey() {
    pendingScanCode_.reset();
    return readKeyBlocking();
}

KeyText Console::readKeyBlocking() {
    host_.present(screen_);
    for (;;) {
        if (auto key = host_.readKey(std::nullopt); key && !key->empty()) return *key;
    }
}

KeyText Console::waitKey() {
    if (pendingScanCode_) {
        KeyText key(1, *pendingScanCode_);
        pendingScanCode_.reset();
        return key;
    }
    KeyText key = readKeyBlocking();
    // The pair '\0', 'H' gives '\0' now and 'H' on the next call, without asking the host.
    if (key.size() == 2 && key[0] == '\0') {
        pendingScanCode_ = key[1];
        return KeyText(1, '\0');
    }
    return key;
}

void Console::discardTypedKeys() {
    pendingScanCode_.reset();
    while (!pollKey().empty()) {
    }
}

std::optional<KeyText> ScriptedHost::readKey(std::optional<milliseconds> timeout) {
    if (keys_.empty()) {
        // An empty result here would keep readKeyBlocking looping forever, so the exception is
        // what ends a script.
        if (!timeout) throw ScriptEnded{};
        return std::nullopt;
    }
    KeyText key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

}  // namespace tonebank::console
