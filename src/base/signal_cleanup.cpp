#include "base/signal_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tonebank {
namespace {

constexpr std::size_t kMaxPathBytes = 4096;

// Signal handlers may read these at any moment: a path is published only once it is whole.
struct RegisteredPath {
    char text[kMaxPathBytes + 1];
    std::atomic<bool> set{false};

    void assign(const char* path) {
        set.store(false);
        if (path == nullptr) return;
        std::size_t length = std::strlen(path);
        if (length > kMaxPathBytes) return;
        std::memcpy(text, path, length + 1);
        set.store(true);
    }
    const char* get() const { return set.load() ? text : nullptr; }
};
static_assert(std::atomic<bool>::is_always_lock_free);

RegisteredPath gFile;
RegisteredPath gFolder;

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes the entries of the folder open as `fd` that one reading of it gives; how many went.
int removeEntries(int fd) {
    int removed = 0;
    alignas(8) char buffer[4096];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got <= 0) return removed;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (isDotOrDotDot(entry->d_name)) continue;
            if (::unlinkat(fd, entry->d_name, 0) == 0 ||
                (errno == EISDIR && ::unlinkat(fd, entry->d_name, AT_REMOVEDIR) == 0)) {
                ++removed;
            }
        }
    }
}

// open, lseek, getdents64, unlinkat, close and rmdir: system calls, with no allocation.
void removeFolder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // A folder read while entries go may skip some: read it again until nothing goes.
        for (int pass = 0; pass < 8 && removeEntries(fd) > 0; ++pass) ::lseek(fd, 0, SEEK_SET);
        ::close(fd);
    }
    ::rmdir(path);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void onEndingSignal(int signalNumber) {
    const int savedErrno = errno;
    runSignalCleanup();
    // Installed with SA_RESETHAND and SA_NODEFER: the default action is back and the signal is
    // not blocked, so this ends the process as the signal would have.
    ::raise(signalNumber);
    errno = savedErrno;
}

}  // namespace

void setSignalCleanupPath(const char* path) {
    gFile.assign(path);
}

const char* signalCleanupPath() {
    return gFile.get();
}

void setSignalCleanupFolder(const char* path) {
    gFolder.assign(path);
}

void runSignalCleanup() {
    if (const char* path = gFile.get()) ::unlink(path);
    if (const char* path = gFolder.get()) removeFolder(path);
}

void installSignalCleanupHandlers() {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kEndingSignals) {
        struct sigaction current {};
        ::sigaction(signalNumber, nullptr, &current);
        if (current.sa_handler != SIG_IGN) ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace tonebank
