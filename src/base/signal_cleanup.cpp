#include "base/signal_cleanup.h"

#include <atomic>
#include <cstring>

namespace tonebank {
namespace {

constexpr std::size_t kMaxPathBytes = 4096;

// Signal handlers may read these at any moment: the path is published only once it is whole.
char gPath[kMaxPathBytes + 1];
std::atomic<bool> gPathSet{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void setSignalCleanupPath(const char* path) {
    gPathSet.store(false);
    if (path == nullptr) return;
    std::size_t length = std::strlen(path);
    if (length > kMaxPathBytes) return;
    std::memcpy(gPath, path, length + 1);
    gPathSet.store(true);
}

const char* signalCleanupPath() {
    return gPathSet.load() ? gPath : nullptr;
}

}  // namespace tonebank
