#include "editor/key_table.h"

#include "editor/editor.h"

namespace tonebank::editor {
namespace {

constexpr std::string_view ext(const char (&code)[3]) {
    return std::string_view(code, 2);
}

// Extended keys: NUL, then the scan code.
constexpr std::string_view kUp = ext("\0H");
constexpr std::string_view kPageUp = ext("\0I");
constexpr std::string_view kLeft = ext("\0K");
constexpr std::string_view kRight = ext("\0M");
constexpr std::string_view kDown = ext("\0P");
constexpr std::string_view kPageDown = ext("\0Q");
constexpr std::string_view kInsert = ext("\0R");

template <auto Member>
constexpr KeyAction call = [](Editor& e) { (e.*Member)(); };

template <int Step>
constexpr KeyAction step = [](Editor& e) { e.stepValue(Step); };

constexpr KeyBinding kTable[] = {
    {{" "}, call<&Editor::playCurrentSample>, call<&Editor::playCurrentSample>},
    {{kUp}, call<&Editor::selectPreviousSound>, step<16>},
    {{kPageUp}, nullptr, step<256>},
    {{kDown}, call<&Editor::selectNextSound>, step<-16>},
    {{kPageDown}, nullptr, step<-256>},
    {{kLeft}, nullptr, call<&Editor::cursorLeft>},
    {{kRight}, nullptr, call<&Editor::cursorRight>},
    {{"\t"}, call<&Editor::switchFocus>, call<&Editor::switchFocus>},
    {{"z", "Z"}, nullptr, call<&Editor::scaleUp>},
    {{"x", "X"}, nullptr, call<&Editor::scaleDown>},
    {{"c", "C"}, nullptr, call<&Editor::copySample>},
    {{"v", "V"}, nullptr, call<&Editor::pasteSample>},
    {{kInsert}, nullptr, call<&Editor::typeValue>},
    {{"+", "="}, nullptr, call<&Editor::appendSample>},
    {{"-"}, nullptr, call<&Editor::deleteLastSample>},
    {{"i", "I"}, nullptr, call<&Editor::invertSample>},
    {{"f", "F"}, nullptr, call<&Editor::reverseSound>},
    {{"s", "S"}, call<&Editor::saveSoundBank>, call<&Editor::saveSoundBank>},
    {{"0"}, nullptr, call<&Editor::clearAtCursor>},
};

}  // namespace

std::span<const KeyBinding> keyTable() {
    return kTable;
}

}  // namespace tonebank::editor
