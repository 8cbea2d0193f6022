#include "editor/editor.h"

namespace tonebank::editor {

void Editor::selectPreviousSound() {}
void Editor::selectNextSound() {}
void Editor::cursorLeft() {}
void Editor::cursorRight() {}
void Editor::switchFocus() {}
void Editor::scaleUp() {}
void Editor::scaleDown() {}

}  // namespace tonebank::editor
