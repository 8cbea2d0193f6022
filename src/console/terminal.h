// The terminal binding: presents a TextScreen on the user's terminal and reads its keys.
#pragma once

#include <memory>

#include "console/console.h"

namespace tonebank::console {

class Terminal : public ConsoleHost {
  public:
    // Takes over the terminal (alternate screen, raw keys) until destroyed.
    static std::unique_ptr<Terminal> open();
    ~Terminal() override;

    void present(const TextScreen& screen) override;
    std::optional<KeyText> readKey(std::optional<std::chrono::milliseconds> timeout) override;

  private:
    Terminal();
};

}  // namespace tonebank::console
