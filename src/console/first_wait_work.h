// A host that does one piece of work the first time the program waits for a key, once the screen
// it waits on has been shown: start-up work that the first screen need not wait for (opening the
// audio device while the title screen waits for its key).
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "console/console.h"

namespace tonebank::console {

class FirstWaitWork : public ConsoleHost {
  public:
    // Presents and reads through `host`, which outlives this.
    FirstWaitWork(ConsoleHost& host, std::function<void()> work)
        : host_(host), work_(std::move(work)) {}

    void present(const TextScreen& screen) override { host_.present(screen); }

    // A read that may wait does the work first, the first time only; a read that never waits
    // (a poll for typed keys) leaves it for later.
    std::optional<KeyText> readKey(std::optional<std::chrono::milliseconds> timeout) override;

  private:
    ConsoleHost& host_;
    std::function<void()> work_;  // empty once done
};

}  // namespace tonebank::console
