// Console: the text screen and the keyboard together, over a host that presents the screen and
// delivers keys (a real terminal, or a script in tests).
#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include "console/key.h"
#include "console/text_screen.h"

namespace tonebank::console {

// What a host provides: showing the screen and reading keys.
class ConsoleHost {
  public:
    virtual ~ConsoleHost() = default;

    // Brings the visible screen up to date with `screen`.
    virtual void present(const TextScreen& screen) = 0;

    // The next key, waiting at most `timeout` (forever when nullopt, not at all when zero).
    virtual std::optional<KeyText> readKey(std::optional<std::chrono::milliseconds> timeout) = 0;
};

class Console {
  public:
    explicit Console(ConsoleHost& host) : host_(host) {}

    TextScreen& screen() { return screen_; }
    const TextScreen& screen() const { return screen_; }

    // Never waits: "" when no key is waiting.
    KeyText pollKey();

    // Shows the screen, then blocks until a key arrives; the same key texts as pollKey.
    KeyText nextKey();

    // Waits for one key and gives one character; an extended key gives NUL and keeps its scan
    // code for the next waitKey only. A pollKey or nextKey in between drops that scan code: it
    // belongs to the key waitKey read and must not turn up again after other keys.
    KeyText waitKey();

    // Shows the screen as it stands.
    void present() { host_.present(screen_); }

    // Throws away every key already typed.
    void discardTypedKeys();

  private:
    KeyText readKeyBlocking();

    ConsoleHost& host_;
    TextScreen screen_;
    std::optional<char> pendingScanCode_;
};

// A host for tests and headless runs: keys come from a script, presenting does nothing.
class ScriptedHost : public ConsoleHost {
  public:
    // Raised when a blocking read finds the script used up.
    struct ScriptEnded {};

    explicit ScriptedHost(std::deque<KeyText> keys = {}) : keys_(std::move(keys)) {}

    void push(KeyText key) { keys_.push_back(std::move(key)); }
    std::size_t pending() const { return keys_.size(); }
    int presentCount() const { return presentCount_; }

    void present(const TextScreen&) override { ++presentCount_; }
    std::optional<KeyText> readKey(std::optional<std::chrono::milliseconds> timeout) override;

  private:
    std::deque<KeyText> keys_;
    int presentCount_ = 0;
};

}  // namespace tonebank::console
