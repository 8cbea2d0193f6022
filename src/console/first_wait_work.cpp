#include "console/first_wait_work.h"

#include <utility>

namespace tonebank::console {

std::optional<KeyText> FirstWaitWork::readKey(std::optional<std::chrono::milliseconds> timeout) {
    if (work_ && timeout != std::chrono::milliseconds{0}) {
        // Taken out first: work that reads a key itself finds nothing left to do.
        std::function<void()> work = std::exchange(work_, nullptr);
        work();
    }
    return host_.readKey(timeout);
}

}  // namespace tonebank::console
