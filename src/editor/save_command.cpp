// The Editor's save command, and the status line on row 25 that says why a save failed.
#include "editor/editor.h"
#include "soundbank/bank_file.h"
#include "soundbank/kept_aside.h"
#include "soundbank/save.h"

namespace tonebank::editor {

// A save that works changes no window and draws nothing; one that can't be done says why on
// row 25 and keeps the bank in memory as it was.
void Editor::saveSoundBank() {
    // A file that is plainly not a bank (a text opened by mistake) is kept beside the bank that
    // replaces it, so that the save loses nothing; without that the save does not go ahead.
    if (notABank_ && file_ && file_->writable()) {
        const soundbank::KeptAside kept =
            soundbank::keepAside(soundbank::replacedPath(file_->path()));
        if (kept.path.empty()) {
            showStatusLine("Not saved: this file is no bank and can't be kept beside it: " +
                           kept.problem);
            return;
        }
        keptAside_ = kept.path;
    }
    // A save that put the new file in place hands over a new descriptor, opened while the old
    // one was still open: a different number, also when a message follows (a folder flush).
    const int before = file_ ? file_->descriptor() : -1;
    std::string problem = soundbank::saveBank(*fileOps_, file_, bank_);
    const bool replaced = file_ && file_->descriptor() != before;
    if (replaced) savedBank_ = bank_;
    if (notABank_ && !keptAside_.empty()) {
        // The old file is still in its place when the save did not go through: its second name,
        // just made, goes again.
        if (replaced) {
            notABank_ = false;
        } else {
            std::error_code ec;
            std::filesystem::remove(keptAside_, ec);
            keptAside_.clear();
        }
    }
    if (!problem.empty()) showStatusLine(problem);
}

void Editor::showStatusLine(std::string_view text) {
    statusLine_.show(console_.screen(), text);
}

}  // namespace tonebank::editor
