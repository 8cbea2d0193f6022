// The Editor's key dispatch: each key looked up in the key table and run for the focus.
#include "editor/editor.h"
#include "editor/key_table.h"

namespace tonebank::editor {

void Editor::dispatchKey(const KeyText& key) {
    for (const KeyBinding& binding : keyTable()) {
        for (std::string_view text : binding.keys) {
            if (text.empty() || text != key) continue;
            KeyAction action =
                state_.focus == kVisualisationFocus ? binding.inVisualisation : binding.inSoundList;
            if (action) action(*this);
            return;
        }
    }
}

}  // namespace tonebank::editor
