#include "screen/screens.h"

namespace tonebank::screen {

void showTitleScreen(console::Console& console) {
    console.waitKey();
}

}  // namespace tonebank::screen
