// The Editor's sample editing commands: stepping, typing, inverting, copying and pasting a
// value, appending and deleting samples, reversing a sound, clearing at the cursor.
#include <cstdint>
#include <string>
#include <utility>

#include "base/round_half_even.h"
#include "editor/edit_line.h"
#include "editor/editor.h"
#include "editor/text_to_number.h"
#include "soundbank/sound_bank.h"

namespace tonebank::editor {
namespace {

using soundbank::Bytes;

constexpr std::int32_t kMaxValue = 65535;

// A sound grows a whole word at a time, so the longest it grows to is the last even length
// within the file's limit.
constexpr long kMaxGrownSoundBytes = soundbank::kMaxSoundBytes - 1;

// The value field sits in the visualisation's bottom edge, over the cursor value it replaces.
constexpr int kValueFieldFromRight = 8;
constexpr int kValueFieldLength = 5;

// Whether sound `number` of `bank` may grow to `newLength` bytes and the bank still be saved.
// The save writes the end of the data, sound 63's included, into the header's 16-bit size field.
bool roomToGrow(const soundbank::SoundBank& bank, int number, long newLength) {
    if (newLength > kMaxGrownSoundBytes) return false;
    long dataEnd = soundbank::kDataStart;
    for (int k = 1; k <= soundbank::kSoundCount; ++k) {
        dataEnd += k == number ? newLength : static_cast<long>(bank.sound(k).sampleData.size());
    }
    return dataEnd <= soundbank::kMaxFileOffset;
}

std::uint8_t byteOf(std::int32_t value, int shift) {
    return static_cast<std::uint8_t>((value >> shift) & 0xFF);
}

}  // namespace

bool Editor::cursorOnSample() const {
    return soundbank::holdsSample(bank_.sound(state_.selectedSound).sampleData,
                                  state_.cursorSample);
}

void Editor::writeCurrentValue() {
    if (!cursorOnSample()) return;
    soundbank::setSampleWord(selected().sampleData, state_.cursorSample,
                             {byteOf(state_.currentValue, 0), byteOf(state_.currentValue, 8)});
}

void Editor::stepValue(int step) {
    if (cursorOnSample()) {
        std::int32_t& value = state_.currentValue;
        if (step > 0) {
            value = value <= kMaxValue - step ? value + step : kMaxValue;
        } else {
            value = value >= -step ? value + step : 0;
        }
        writeCurrentValue();
    }
    windows_[screen::kVisualisation].redraw = 1;
}

void Editor::invertSample() {
    if (cursorOnSample()) {
        state_.currentValue = kMaxValue - state_.currentValue;
        writeCurrentValue();
    }
    windows_[screen::kVisualisation].redraw = 1;
}

// The clipboard gets the two bytes under the cursor, as the panel shows them: on a sound that
// holds only its end word that is 255, 255. Only where the sound holds no byte there (the panel
// shows two spaces that are no part of it) does the clipboard keep what was copied last.
void Editor::copySample() {
    const Bytes& data = selected().sampleData;
    const long k = state_.cursorSample;
    if (k >= 1 && 2 * k - 1 <= static_cast<long>(data.size())) {
        state_.clipboard = soundbank::sampleWord(data, k);
    }
    windows_[screen::kVisualisation].redraw = 1;
}

void Editor::pasteSample() {
    if (cursorOnSample()) {
        soundbank::setSampleWord(selected().sampleData, state_.cursorSample, state_.clipboard);
    }
    windows_[screen::kVisualisation].redraw = 1;
}

// The field opens again, with its text, until Enter brings a number from 0 to 65535 or Escape
// abandons it. Escape sets no flag, so the field stays on the screen until the next redraw.
void Editor::typeValue() {
    const screen::Window& window = windows_[screen::kVisualisation];
    const int column = window.x + window.width - kValueFieldFromRight;
    const int row = window.y + window.height;
    std::string text;
    for (;;) {
        int ending = editLine(console_, column, row, kValueFieldLength, text);
        if (ending == kEndedByEscape) return;
        if (ending != kEndedByEnter) continue;
        double value = textToNumber(text);
        if (value >= 0 && value <= kMaxValue) {
            if (cursorOnSample()) {
                state_.currentValue = roundHalfToEven(value);
                writeCurrentValue();
            }
            windows_[screen::kVisualisation].redraw = 1;
            return;
        }
    }
}

// The new sample of 0 goes after the last whole sample, before the end word. A string too short
// to hold an end word becomes one sample of 0 and the end word.
void Editor::appendSample() {
    soundbank::Sound& sound = selected();
    Bytes& data = sound.sampleData;
    const long newLength = data.size() < 2 ? 4 : static_cast<long>(data.size()) + 2;
    if (!roomToGrow(bank_, state_.selectedSound, newLength)) return;
    if (data.size() < 2) {
        data = {0, 0, soundbank::kEndByte, soundbank::kEndByte};
    } else {
        data.insert(data.begin() + soundbank::sampleIndex(soundbank::wholeSamples(data) + 1),
                    {0, 0});
    }
    sound.soundLength = static_cast<std::int16_t>(data.size());
    windows_[screen::kVisualisation].redraw = 1;
}

// The last whole sample goes; the end word stays. A cursor that stood on it moves to the new last
// sample, and the panel scrolls back with it if it would leave the view on the left.
void Editor::deleteLastSample() {
    soundbank::Sound& sound = selected();
    Bytes& data = sound.sampleData;
    constexpr std::size_t kShortest = 16;
    if (data.size() <= kShortest) return;
    const long last = soundbank::wholeSamples(data);
    data.erase(data.begin() + soundbank::sampleIndex(last),
               data.begin() + soundbank::sampleIndex(last + 1));
    sound.soundLength = static_cast<std::int16_t>(data.size());

    screen::Window& window = windows_[screen::kVisualisation];
    if (2L * state_.cursorSample >= static_cast<long>(data.size())) {
        --state_.cursorSample;
        if (window.scrollTop > 0 && window.scrollTop + 1 > state_.cursorSample) --window.scrollTop;
    }
    window.redraw = 1;
}

// The whole samples change places; the bytes after them (the end word, and an odd string's stray
// byte) stay where they are, so the length never changes and reversing twice gives the sound back.
void Editor::reverseSound() {
    Bytes& data = selected().sampleData;
    for (long first = 0, last = soundbank::wholeSamples(data) - 1; first < last; ++first, --last) {
        std::swap(data[2 * first], data[2 * last]);
        std::swap(data[2 * first + 1], data[2 * last + 1]);
    }
    windows_[screen::kVisualisation].redraw = 1;
}

// "0" clears the sample under the cursor: both its bytes become 0.
void Editor::clearAtCursor() {
    if (cursorOnSample()) {
        state_.currentValue = 0;
        writeCurrentValue();
    }
    windows_[screen::kVisualisation].redraw = 1;
}

}  // namespace tonebank::editor
