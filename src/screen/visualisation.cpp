#include "screen/screens.h"

namespace tonebank::screen {

void drawVisualisation(TextScreen&, const Window&, const EditorState&, const SoundBank&) {}

}  // namespace tonebank::screen
