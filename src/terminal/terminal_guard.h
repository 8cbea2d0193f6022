// Puts the user's terminal back however the run ends: a signal that kills the program, an
// exception that nothing catches, or the normal way out.
#pragma once

#include <string_view>

namespace tonebank::terminal {

// Notes the mode of the terminal `ttyFd` and how the process treats its signals, before the
// terminal library changes either; disarmTerminalGuard puts the signals back.
void prepareTerminalGuard(int ttyFd);

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not ignored when
// prepareTerminalGuard looked: a run under nohup keeps ignoring SIGHUP), and a terminate
// handler. Must be called on the thread that reads the keys.
//
// The first SIGINT, SIGTERM or SIGHUP only asks the run to end (pendingEndSignal), so that the
// program can keep what it holds before it goes; one that reaches another thread is passed on to
// the key-reading thread, whose blocking read it interrupts. A second one, and SIGQUIT, end the
// run at once: the handler writes `restoreSequence` to the terminal (it resets attributes and
// the cursor and leaves the alternate screen), puts the noted mode back, removes the signal
// cleanup file and raises the signal again with its default action, so the exit status tells
// how the run ended. The terminate handler does the same restoring, names the exception on the
// real standard error (`savedStderrFd` while fd 2 goes to /dev/null, else -1) and aborts.
void armTerminalGuard(std::string_view restoreSequence, int savedStderrFd);

// The signal that asked the run to end, or 0. Async-signal-safe.
int pendingEndSignal();

// A terminal that was closed ends the run as the SIGHUP the kernel sends with it does, whichever
// of the two the program meets first: pendingEndSignal gives SIGHUP from then on (unless another
// signal came before). False, and nothing noted, when SIGHUP is ignored (a run under nohup).
bool endAsHangUp();

// Takes the handlers away again once the terminal was restored the normal way: every signal is
// treated as it was before prepareTerminalGuard.
void disarmTerminalGuard();

}  // namespace tonebank::terminal
