#include "editor/editor.h"

namespace tonebank::editor {

void Editor::stepValue(int) {}
void Editor::invertSample() {}
void Editor::copySample() {}
void Editor::pasteSample() {}
void Editor::typeValue() {}
void Editor::appendSample() {}
void Editor::deleteLastSample() {}
void Editor::reverseSound() {}
void Editor::clearAtCursor() {}
void Editor::saveSoundBank() {}

}  // namespace tonebank::editor
