// The Editor's save command, and the status line on row 25 that says why a save failed.
#include "editor/editor.h"
#include "soundbank/save.h"

namespace tonebank::editor {

// A save that works changes no window and draws nothing; one that can't be done says why on
// row 25 and keeps the bank in memory as it was.
void Editor::saveSoundBank() {
    // A save that put the new file in place hands over a new descriptor, opened while the old
    // one was still open: a different number, also when a message follows (a folder flush).
    const int before = file_ ? file_->descriptor() : -1;
    std::string problem = soundbank::saveBank(*fileOps_, file_, bank_);
    if (file_ && file_->descriptor() != before) savedBank_ = bank_;
    if (!problem.empty()) showStatusLine(problem);
}

void Editor::showStatusLine(std::string_view text) {
    statusLine_.show(console_.screen(), text);
}

}  // namespace tonebank::editor
