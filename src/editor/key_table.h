// The key table: what each key does in each panel, in the order keys are matched.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace tonebank::editor {

class Editor;

using KeyAction = void (*)(Editor&);

struct KeyBinding {
    std::array<std::string_view, 2> keys;  // the key texts of the entry; an unused slot is empty
    KeyAction inSoundList;                 // nullptr: the key does nothing in that panel
    KeyAction inVisualisation;
};

std::span<const KeyBinding> keyTable();

}  // namespace tonebank::editor
