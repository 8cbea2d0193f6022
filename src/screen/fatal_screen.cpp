#include "screen/fatal_screen.h"

namespace tonebank::screen {

void showFatalError(console::Console& console, const FatalError& error) {
    auto& screen = console.screen();
    // The colours in force may be anything (even black on black); the message must be readable.
    screen.setColors(7, 0);
    if (screen.column() != 1) screen.newLine();
    screen.writeLine(error.message() + " in " + error.where());
    screen.write("Hit any key to return to system");
    console.discardTypedKeys();
    console.nextKey();
}

}  // namespace tonebank::screen
