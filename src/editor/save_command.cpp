#include "editor/editor.h"
#include "soundbank/save.h"

namespace tonebank::editor {

// A save that works changes no window and draws nothing; one that can't be done says why on
// row 25 and keeps the bank in memory as it was.
void Editor::saveSoundBank() {
    std::string problem = soundbank::saveBank(*fileOps_, file_, bank_);
    if (!problem.empty()) showStatusLine(problem);
}

void Editor::showStatusLine(std::string_view text) {
    statusLine_.show(console_.screen(), text);
}

}  // namespace tonebank::editor
