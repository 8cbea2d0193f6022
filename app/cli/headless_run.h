// Runs the editor without a terminal over a script of keys, for screens rendered by the batch tool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/key.h"
#include "console/text_screen.h"

namespace tonebank::cli {

struct HeadlessRun {
    console::TextScreen screen;        // as it stood when the run stopped
    std::optional<std::string> fatal;  // the fatal error's message and place, when one ended it
};

// Starts the editor on the bank in `directory`, answers the title screen with one key, then
// runs one main-loop pass per key of `keys` until they are used up or Escape's pass has run.
// A key the editor reads within a pass (in the value field) is taken from `keys` too; where the
// editor waits for a key the script no longer has, the run stops with the screen as it stands.
// With `titleOnly`, the run stops at the title screen's wait.
HeadlessRun runHeadless(const std::filesystem::path& directory,
                        const std::vector<console::KeyText>& keys, bool titleOnly);

}  // namespace tonebank::cli
