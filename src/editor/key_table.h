// The key table: what each key does in each panel, in the order keys are matched, and what it does
// in words, for the key list of --help.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace tonebank::editor {

class Editor;

using KeyAction = void (*)(Editor&);

struct KeyBinding {
    std::array<std::string_view, 2> keys;  // the key texts of the entry; an unused slot is empty
    KeyAction inSoundList;                 // nullptr: the key does nothing in that panel
    KeyAction inVisualisation;
    std::string_view description;  // what the key does, in a few words
};

std::span<const KeyBinding> keyTable();

// A key the main loop acts on before the table is asked: Enter plays the sound, Escape ends the
// run once the pass is done.
struct LoopKey {
    std::string_view key;
    std::string_view description;
};

std::span<const LoopKey> loopKeys();

// The names of a binding's keys as a keyboard shows them: "Page Up", "+ or =", or the letter
// alone for a letter bound in both cases ("z").
std::string keyNames(const KeyBinding& binding);

// Every key and what it does, the loop's keys first, then the table's rows in order: one line
// each, indented, the names in a column of their own.
std::string keyList();

}  // namespace tonebank::editor
