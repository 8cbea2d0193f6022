// Key scripts for tests: typed text with named keys in angle brackets, and a host that remembers
// the screen each time the program waits for a key.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/key.h"
#include "console/text_screen.h"

namespace tonebank::testing {

// "12<Left><Del><Enter>" as keys, read by console::parseKeyScript; a faulty script throws.
std::deque<console::KeyText> keyScript(std::string_view script);

// A scripted host that keeps a copy of the screen at every wait for a key.
class RecordingHost : public console::ScriptedHost {
  public:
    explicit RecordingHost(std::string_view script = "")
        : console::ScriptedHost(keyScript(script)) {}

    void present(const console::TextScreen& screen) override {
        waits_.push_back(screen);
        console::ScriptedHost::present(screen);
    }

    void pushScript(std::string_view script) {
        for (auto& key : keyScript(script)) push(std::move(key));
    }

    const std::vector<console::TextScreen>& waits() const { return waits_; }

  private:
    std::vector<console::TextScreen> waits_;
};

}  // namespace tonebank::testing
