// Loaded into a program with LD_PRELOAD, this sends the program the signal numbered
// TONEBANK_SIGNAL the first time it calls fsync, flock or takes a lock on a file with fcntl
// (TONEBANK_SIGNAL_IN names which: "fsync", "flock" or "lock"), so that a signal arrives at the
// same point of its work on every run: while an export's file is written (its flush), or while
// render's editor opens the copy of the bank (its hold on the bank).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>

#include <cstdarg>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> sent{false};

void signalIfAsked(const char* call) {
    const char* in = std::getenv("TONEBANK_SIGNAL_IN");
    const char* number = std::getenv("TONEBANK_SIGNAL");
    if (!in || !number || std::strcmp(in, call) != 0 || sent.exchange(true)) return;
    ::raise(std::atoi(number));
}

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    signalIfAsked("fsync");
    static auto call = real<int (*)(int)>("fsync");
    return call(fd);
}

// <fcntl.h>, needed for fcntl's commands below, also names the struct flock.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
extern "C" int flock(int fd, int operation) {
    signalIfAsked("flock");
    static auto call = real<int (*)(int, int)>("flock");
    return call(fd, operation);
}
#pragma GCC diagnostic pop

namespace {

// fcntl's third argument, whatever its type, passed on as it came.
int fcntlPassingOn(const char* name, int fd, int command, void* argument) {
    if (command == F_OFD_SETLK || command == F_SETLK) signalIfAsked("lock");
    using Fcntl = int (*)(int, int, ...);
    static auto plain = real<Fcntl>("fcntl");
    static auto wide = real<Fcntl>("fcntl64");
    const Fcntl call = std::strcmp(name, "fcntl64") == 0 && wide ? wide : plain;
    return call(fd, command, argument);
}

}  // namespace

extern "C" int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntlPassingOn("fcntl", fd, command, argument);
}

extern "C" int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntlPassingOn("fcntl64", fd, command, argument);
}
