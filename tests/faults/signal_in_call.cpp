// Loaded into a program with LD_PRELOAD, this sends the program the signal numbered
// TONEBANK_SIGNAL the first time it calls fsync or flock (TONEBANK_SIGNAL_IN names which), so
// that a signal arrives at the same point of its work on every run: while an export's file is
// written (its flush), or while render's editor opens the copy of the bank (its lock).
#include <dlfcn.h>
#include <signal.h>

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

extern "C" int flock(int fd, int operation) {
    signalIfAsked("flock");
    static auto call = real<int (*)(int, int)>("flock");
    return call(fd, operation);
}
