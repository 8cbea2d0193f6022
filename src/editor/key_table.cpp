/*
 * Holds one table that serves both the key dispatch and the printed key list, so a row added here
 * works and is listed at once. The dispatch compares key texts exactly, which is why letters are
 * entered in both cases, and stops at the first row that matches, even when that row has no action
 * for the focused panel. Enter and Escape sit in a separate table that is only descriptive: the
 * main loop tests for them itself, so changing their entries changes the list and not the
 * behaviour.
 */
#include "editor/key_table.h"

#include <algorithm>
#include <cctype>

#include "console/key.h"
#include "editor/editor.h"

namespace tonebank::editor {
namespace {

using console::extendedKeyText;
namespace scan = console::scan;

// The text of an extended key starts with a zero character and its scan code follows. It has to
// stay a string_view with its length, since read as a C string it would be empty.
constexpr std::string_view kUp = extendedKeyText(scan::kUp);
constexpr std::string_view kPageUp = extendedKeyText(scan::kPageUp);
constexpr std::string_view kLeft = extendedKeyText(scan::kLeft);
constexpr std::string_view kRight = extendedKeyText(scan::kRight);
constexpr std::string_view kDown = extendedKeyText(scan::kDown);
constexpr std::string_view kPageDown = extendedKeyText(scan::kPageDown);
constexpr std::string_view kInsert = extendedKeyText(scan::kInsert);

// The member is a template argument, so the lambda captures nothing and converts to the plain
// function pointer that KeyAction is. A member that takes arguments needs a wrapper of its own, as
// `step` is.
template <auto Member>
constexpr KeyAction call = [](Editor& e) { (e.*Member)(); };

// The sign of Step gives the direction, and stepValue holds the result within 0 to 65535:
// step<256> on 65400 gives 65535, and step<-16> on 10 gives 0.
template <int Step>
constexpr KeyAction step = [](Editor& e) { e.stepValue(Step); };

// The keys, what they do with the sound list focused and with the visualisation focused, and that
// in words.
// clang-format off
constexpr KeyBinding kTable[] = {
    {{" "},       call<&Editor::playCurrentSample>,   call<&Editor::playCurrentSample>,
     "play the sample under the cursor"},
    {{kUp},       call<&Editor::selectPreviousSound>, step<16>,
     "the previous sound; in the visualisation, the sample value +16"},
    {{kPageUp},   nullptr,                            step<256>,
     "in the visualisation, the sample value +256"},
    {{kDown},     call<&Editor::selectNextSound>,     step<-16>,
     "the next sound; in the visualisation, the sample value -16"},
    {{kPageDown}, nullptr,                            step<-256>,
     "in the visualisation, the sample value -256"},
    {{kLeft},     nullptr,                            call<&Editor::cursorLeft>,
     "in the visualisation, the sample cursor left"},
    {{kRight},    nullptr,                            call<&Editor::cursorRight>,
     "in the visualisation, the sample cursor right"},
    {{"\t"},      call<&Editor::switchFocus>,         call<&Editor::switchFocus>,
     "focus the other panel"},
    {{"z", "Z"},  nullptr,                            call<&Editor::scaleUp>,
     "in the visualisation, graph scale up"},
    {{"x", "X"},  nullptr,                            call<&Editor::scaleDown>,
     "in the visualisation, graph scale down"},
    {{"c", "C"},  nullptr,                            call<&Editor::copySample>,
     "in the visualisation, copy the sample"},
    {{"v", "V"},  nullptr,                            call<&Editor::pasteSample>,
     "in the visualisation, paste the sample"},
    {{kInsert},   nullptr,                            call<&Editor::typeValue>,
     "in the visualisation, type a value (Enter stores it, Escape cancels)"},
    {{"+", "="},  nullptr,                            call<&Editor::appendSample>,
     "in the visualisation, append a sample"},
    {{"-"},       nullptr,                            call<&Editor::deleteLastSample>,
     "in the visualisation, delete the last sample"},
    {{"i", "I"},  nullptr,                            call<&Editor::invertSample>,
     "in the visualisation, invert the sample"},
    {{"f", "F"},  nullptr,                            call<&Editor::reverseSound>,
     "in the visualisation, reverse the whole sound"},
    {{"s", "S"},  call<&Editor::saveSoundBank>,       call<&Editor::saveSoundBank>,
     "save the bank"},
    {{"0"},       nullptr,                            call<&Editor::clearAtCursor>,
     "in the visualisation, set the sample to 0"},
};
// clang-format on

constexpr LoopKey kLoopKeys[] = {
    {{&console::kEnter, 1}, "play the selected sound"},
    {{&console::kEscape, 1}, "quit"},
};

// The other case of a letter; any other key as it is.
std::string otherCase(std::string_view key) {
    std::string other(key);
    // The size test leaves the two-character texts of extended keys alone, whatever their second
    // character is.
    if (other.size() == 1 && std::isalpha(static_cast<unsigned char>(other[0]))) {
        // The character functions need a value in the unsigned char range; a negative char would
        // be undefined behaviour.
        const auto c = static_cast<unsigned char>(other[0]);
        other[0] = static_cast<char>(std::islower(c) ? std::toupper(c) : std::tolower(c));
    }
    return other;
}

constexpr std::size_t kNameColumn = 12;  // wide enough for "Page Down"

void appendLine(std::string& list, const std::string& names, std::string_view description) {
    list += "  " + names;
    // Pads the names to the column and leaves at least one space: "Page Down" has 9 characters and
    // gets 3, while names of 12 or more count as 11 and get 1. Without the cap the unsigned
    // subtraction would wrap for long names.
    list.append(kNameColumn - std::min(names.size(), kNameColumn - 1), ' ');
    list += description;
    list += '\n';
}

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole program.
std::span<const KeyBinding> keyTable() {
    return kTable;
}

std::span<const LoopKey> loopKeys() {
    return kLoopKeys;
}

std::string keyNames(const KeyBinding& binding) {
    std::string names = console::keyName(binding.keys[0]);
    const std::string_view second = binding.keys[1];
    // For "z" and "Z" the other case of the second key equals the first, so one name is enough.
    // For "+" and "=" nothing is folded, the two differ and both are named. An empty second slot
    // ends the test before otherCase is called.
    if (!second.empty() && otherCase(second) != binding.keys[0]) {
        names += " or " + console::keyName(second);
    }
    return names;
}

std::string keyList() {
    std::string list;
    for (const LoopKey& key : kLoopKeys)
        appendLine(list, console::keyName(key.key), key.description);
    for (const KeyBinding& binding : kTable)
        appendLine(list, keyNames(binding), binding.description);
    return list;
}

}  // namespace tonebank::editor
