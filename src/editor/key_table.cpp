#include "editor/key_table.h"

#include "console/key.h"
#include "editor/editor.h"

namespace tonebank::editor {
namespace {

using console::extendedKeyText;
namespace scan = console::scan;

constexpr std::string_view kUp = extendedKeyText(scan::kUp);
constexpr std::string_view kPageUp = extendedKeyText(scan::kPageUp);
constexpr std::string_view kLeft = extendedKeyText(scan::kLeft);
constexpr std::string_view kRight = extendedKeyText(scan::kRight);
constexpr std::string_view kDown = extendedKeyText(scan::kDown);
constexpr std::string_view kPageDown = extendedKeyText(scan::kPageDown);
constexpr std::string_view kInsert = extendedKeyText(scan::kInsert);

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
