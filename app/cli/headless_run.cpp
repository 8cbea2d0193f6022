#include "headless_run.h"

#include <deque>

#include "base/fatal_error.h"
#include "console/console.h"
#include "editor/editor.h"
#include "playback/model/speaker.h"
#include "screen/fatal_screen.h"

namespace tonebank::cli {
namespace {

using console::KeyText;

// Any key ends the title screen; a space is what a user would press.
const KeyText kTitleKey = console::ordinaryKey(' ');

// Types each key of a script at the moment the editor waits for one. A look for keys typed
// ahead finds none, so the drain after each played word does not swallow the keys that follow.
class KeyScriptHost : public console::ConsoleHost {
  public:
    // Raised when the editor waits for a key and the script has none left.
    struct Ended {};

    explicit KeyScriptHost(std::deque<KeyText> keys) : keys_(std::move(keys)) {}

    bool hasKeys() const { return !keys_.empty(); }
    void dropKeys() { keys_.clear(); }

    void present(const console::TextScreen&) override {}

    std::optional<KeyText> readKey(std::optional<std::chrono::milliseconds> timeout) override {
        if (timeout) return std::nullopt;
        if (keys_.empty()) throw Ended{};
        KeyText key = std::move(keys_.front());
        keys_.pop_front();
        return key;
    }

  private:
    std::deque<KeyText> keys_;
};

}  // namespace

HeadlessRun runHeadless(const std::filesystem::path& directory, const std::vector<KeyText>& keys,
                        bool titleOnly) {
    std::deque<KeyText> script;
    if (!titleOnly) {
        script.push_back(kTitleKey);
        script.insert(script.end(), keys.begin(), keys.end());
    }
    KeyScriptHost host(std::move(script));
    console::Console console(host);
    playback::Speaker speaker;
    editor::Editor editor(console, speaker, directory);
    HeadlessRun run;
    try {
        editor.startUp();
        while (host.hasKeys() && editor.runPass(console.nextKey())) {
        }
    } catch (const KeyScriptHost::Ended&) {
        // The editor waits for a key: the screen is what a user would be looking at.
    } catch (const FatalError& error) {
        run.fatal = error.message() + " in " + error.where();
        // The fatal screen throws away keys typed ahead, then waits for one.
        host.dropKeys();
        try {
            screen::showFatalError(console, error);
        } catch (const KeyScriptHost::Ended&) {
        }
    }
    editor.closeBank();
    run.screen = console.screen();
    return run;
}

}  // namespace tonebank::cli
