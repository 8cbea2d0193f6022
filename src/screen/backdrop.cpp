#include "screen/screens.h"

namespace tonebank::screen {

void drawBackdrop(TextScreen&, const WindowTable&, std::string_view) {}

}  // namespace tonebank::screen
