// The screen that ends a run after a fatal error.
#pragma once

#include "base/fatal_error.h"
#include "console/console.h"

namespace tonebank::screen {

// Writes the message and where it happened, then "Hit any key to return to system"; discards
// keys typed ahead and waits for one key.
void showFatalError(console::Console& console, const FatalError& error);

}  // namespace tonebank::screen
