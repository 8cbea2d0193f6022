#include "terminal/terminal_guard.h"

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
std::array<struct sigaction, kRestoredSignals.size()> gOriginalActions{};
bool gPrepared = false;
std::terminate_handler gPreviousTerminate = nullptr;

// Async-signal-safe: write(), tcsetattr() and unlink() only.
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
    if (const char* path = signalCleanupPath()) ::unlink(path);
}

extern "C" void onFatalSignal(int signalNumber) {
    int savedErrno = errno;
    restoreTerminal();
    gArmed = 0;
    errno = savedErrno;
    // The handler was installed with SA_RESETHAND and SA_NODEFER: the default action is back and
    // the signal is not blocked, so this ends the process as the signal would have.
    ::raise(signalNumber);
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
    gArmed = 1;

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kFatalSignalCount; ++i) {
        bool ignored = gPrepared && gOriginalActions[i].sa_handler == SIG_IGN;
        if (!ignored) ::sigaction(kRestoredSignals[i], &action, nullptr);
    }
    gPreviousTerminate = std::set_terminate(onTerminate);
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
