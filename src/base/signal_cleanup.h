// A file to remove if a signal ends the run: the sound-bank save registers its temporary file
// here while it writes it, so that a kill does not leave the file behind.
#pragma once

namespace tonebank {

// Registers `path` (copied) to be unlinked by the signal handlers; nullptr clears it. A path
// too long to hold is not registered. Safe to call at any time, also while a signal arrives.
void setSignalCleanupPath(const char* path);

// The registered path, or nullptr. Async-signal-safe: for the signal handlers.
const char* signalCleanupPath();

}  // namespace tonebank
