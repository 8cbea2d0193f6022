// What to remove if a signal ends the run: the temporary file being written (a save, an export)
// and a scratch folder (the batch tool's render), so that a kill leaves neither behind.
#pragma once

namespace tonebank {

// Registers `path` (copied) to be unlinked by the signal handlers; nullptr clears it. A path
// too long to hold is not registered. Safe to call at any time, also while a signal arrives.
void setSignalCleanupPath(const char* path);

// The registered path, or nullptr. Async-signal-safe: for the signal handlers.
const char* signalCleanupPath();

// Registers a scratch folder (copied) to be removed by the signal handlers, with the files in it;
// nullptr clears it. As setSignalCleanupPath otherwise.
void setSignalCleanupFolder(const char* path);

// Removes what is registered: the file, then the folder's entries (files, and folders that are
// empty) and the folder itself. Async-signal-safe: for the signal handlers.
void runSignalCleanup();

// For a program with no terminal to restore: SIGINT, SIGTERM, SIGHUP and SIGQUIT run
// runSignalCleanup and then end the process as the signal would have. A signal that was ignored
// when this is called stays ignored.
void installSignalCleanupHandlers();

}  // namespace tonebank
