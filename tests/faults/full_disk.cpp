// Loaded into a program with LD_PRELOAD, this makes its disk look full: once
// TONEBANK_DISK_FREE_BYTES bytes (none when unset) have gone into regular files, every further
// write to a regular file fails with ENOSPC, and the write that crosses the limit comes back
// short, as the kernel's would. Writes to anything else (the terminal, pipes) pass untouched.
// Only write(2) is taken over: it is the call the save writes the bank with.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long long> freeBytes{-1};  // -1: not read from the environment yet

bool isRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// How many of `count` bytes fit on the disk; takes them.
std::size_t takeRoom(std::size_t count) {
    long long expected = freeBytes.load();
    if (expected < 0) {
        const char* text = std::getenv("TONEBANK_DISK_FREE_BYTES");
        const long long start = text ? std::atoll(text) : 0;
        freeBytes.compare_exchange_strong(expected, start);
        expected = freeBytes.load();
    }
    for (;;) {
        const long long room =
            expected < static_cast<long long>(count) ? expected : static_cast<long long>(count);
        if (freeBytes.compare_exchange_weak(expected, expected - room)) {
            return static_cast<std::size_t>(room);
        }
    }
}

template <typename Function>
Function* next(const char* name) {
    void* symbol = ::dlsym(RTLD_NEXT, name);
    Function* function = nullptr;
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, std::size_t count) {
    static auto* real = next<ssize_t(int, const void*, std::size_t)>("write");
    if (count == 0 || !isRegularFile(fd)) return real(fd, data, count);
    const std::size_t room = takeRoom(count);
    if (room == 0) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, data, room);
}
