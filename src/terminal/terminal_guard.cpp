#include "terminal/terminal_guard.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/signal_cleanup.h"

namespace tonebank::terminal {
namespace {

// The first four end the run and get our handler; the terminal library handles the last two
// while it runs, and they are put back as well.
constexpr std::array<int, 6> kRestoredSignals = {SIGINT,  SIGTERM, SIGHUP,
                                                 SIGQUIT, SIGTSTP, SIGWINCH};
constexpr std::size_t kFatalSignalCount = 4;
constexpr std::size_t kHangUpIndex = 2;
static_assert(kRestoredSignals[kHangUpIndex] == SIGHUP);
constexpr std::size_t kMaxSequenceBytes = 1024;

// Copied in when the guard is armed, read by the handlers: plain data, no allocation.
struct GuardData {
    int ttyFd = -1;
    termios mode{};
    bool haveMode = false;
    char sequence[kMaxSequenceBytes]{};
    std::size_t sequenceLength = 0;
    int savedStderrFd = -1;
};
GuardData gGuard;
volatile sig_atomic_t gArmed = 0;
volatile sig_atomic_t gEndSignal = 0;
// Set when a closed terminal was taken for a hang-up before the kernel's SIGHUP came: that
// SIGHUP is the same request, not a second one.
volatile sig_atomic_t gHangUpToCome = 0;
pthread_t gKeyThread{};
std::array<struct sigaction, kRestoredSignals.size()> gOriginalActions{};
bool gPrepared = false;
std::terminate_handler gPreviousTerminate = nullptr;

// Async-signal-safe: write(), tcsetattr() and the registered clean-up's system calls only.
void restoreTerminal() {
    if (!gArmed) return;
    const char* at = gGuard.sequence;
    std::size_t left = gGuard.sequenceLength;
    while (left > 0) {
        ssize_t written = ::write(gGuard.ttyFd, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    if (gGuard.haveMode) ::tcsetattr(gGuard.ttyFd, TCSANOW, &gGuard.mode);
    runSignalCleanup();
}

// Async-signal-safe: the terminal restored, then the signal again with its default action.
void endNow(int signalNumber) {
    restoreTerminal();
    gArmed = 0;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signalNumber, &byDefault, nullptr);
    // The handler was installed with SA_NODEFER: the signal is not blocked, so this ends the
    // process as the signal would have.
    ::raise(signalNumber);
}

extern "C" void onFatalSignal(int signalNumber) {
    int savedErrno = errno;
    endNow(signalNumber);
    errno = savedErrno;
}

// Async-signal-safe: pthread_self, pthread_equal and pthread_kill are on the list.
extern "C" void onEndSignal(int signalNumber) {
    int savedErrno = errno;
    if (!pthread_equal(pthread_self(), gKeyThread)) {
        // A library's thread (a sound server's client) took it: the key-reading thread must
        // see it, and its blocking read must end.
        ::pthread_kill(gKeyThread, signalNumber);
    } else if (gEndSignal == 0) {
        gEndSignal = signalNumber;
    } else if (signalNumber == SIGHUP && gHangUpToCome) {
        gHangUpToCome = 0;
    } else {
        // Asked twice: whatever keeps the program from ending, the user wants out now.
        endNow(signalNumber);
    }
    errno = savedErrno;
}

[[noreturn]] void onTerminate() {
    restoreTerminal();
    gArmed = 0;
    if (gGuard.savedStderrFd >= 0) ::dup2(gGuard.savedStderrFd, STDERR_FILENO);
    try {
        if (auto pending = std::current_exception()) std::rethrow_exception(pending);
        std::fputs("tonebank: terminated\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tonebank: %s\n", error.what());
    } catch (...) {
        std::fputs("tonebank: terminated by an unknown exception\n", stderr);
    }
    std::abort();
}

}  // namespace

void prepareTerminalGuard(int ttyFd) {
    gArmed = 0;
    gGuard.ttyFd = ttyFd;
    gGuard.haveMode = ::tcgetattr(ttyFd, &gGuard.mode) == 0;
    for (std::size_t i = 0; i < kRestoredSignals.size(); ++i) {
        ::sigaction(kRestoredSignals[i], nullptr, &gOriginalActions[i]);
    }
    gPrepared = true;
}

void armTerminalGuard(std::string_view restoreSequence, int savedStderrFd) {
    gArmed = 0;
    gGuard.sequenceLength = std::min(restoreSequence.size(), kMaxSequenceBytes);
    std::copy_n(restoreSequence.data(), gGuard.sequenceLength, gGuard.sequence);
    gGuard.savedStderrFd = savedStderrFd;
    gKeyThread = pthread_self();
    gEndSignal = 0;
    gHangUpToCome = 0;
    gArmed = 1;

    // No SA_RESTART: a signal interrupts the blocking read of a key, so that the request to end
    // is seen at once.
    struct sigaction action {};
    action.sa_flags = SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFatalSignalCount; ++i) {
        const int signalNumber = kRestoredSignals[i];
        bool ignored = gPrepared && gOriginalActions[i].sa_handler == SIG_IGN;
        if (ignored) continue;
        action.sa_handler = signalNumber == SIGQUIT ? onFatalSignal : onEndSignal;
        ::sigaction(signalNumber, &action, nullptr);
    }
    gPreviousTerminate = std::set_terminate(onTerminate);
}

int pendingEndSignal() {
    return gEndSignal;
}

bool endAsHangUp() {
    if (!gArmed) return false;
    const bool ignored = gPrepared && gOriginalActions[kHangUpIndex].sa_handler == SIG_IGN;
    if (ignored) return false;
    if (gEndSignal == 0) {
        gHangUpToCome = 1;
        gEndSignal = SIGHUP;
    }
    return true;
}

void disarmTerminalGuard() {
    if (!gArmed) return;
    std::set_terminate(gPreviousTerminate);
    gArmed = 0;
    if (!gPrepared) return;
    for (std::size_t i = 0; i < kRestoredSignals.size(); ++i) {
        ::sigaction(kRestoredSignals[i], &gOriginalActions[i], nullptr);
    }
    gPrepared = false;
}

}  // namespace tonebank::terminal
