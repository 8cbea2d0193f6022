#include "editor/edit_line.h"

#include <algorithm>
#include <cstddef>

#include "console/key.h"

namespace tonebank::editor {
namespace {

constexpr int kFieldForeground = 7;
constexpr int kFieldBackground = 13;

// Scan lines of the cursor: a thin line in insert mode, a block over the cell in overwrite mode.
constexpr int kThinStartLine = 7;
constexpr int kBlockStartLine = 0;
constexpr int kCursorStopLine = 8;

class Field {
  public:
    Field(console::TextScreen& screen, int column, int row, std::size_t maxLength,
          std::string& text)
        : screen_(screen),
          column_(column),
          row_(row),
          maxLength_(maxLength),
          text_(text),
          caret_(text.size()) {}

    // The text followed by spaces to the field's width, with the cursor hidden.
    void draw() {
        screen_.moveTo(row_, column_);
        screen_.setCursorShape(0);
        writeText();
    }

    // The field as it is left: hidden cursor, its own colours, the text in place.
    void finish() {
        screen_.moveTo(row_, column_);
        screen_.setCursorShape(0);
        screen_.setColors(kFieldForeground, kFieldBackground);
        writeText();
    }

    void showCursor() {
        screen_.moveTo(row_, column_ + static_cast<int>(caret_));
        screen_.setCursorShape(1, insertMode_ ? kThinStartLine : kBlockStartLine, kCursorStopLine);
    }

    // Acts on one key; the ending code once the key ends the edit, 0 otherwise.
    int handle(const console::KeyText& key) {
        const auto c = static_cast<unsigned char>(key.front());
        switch (c) {
            case console::kEscape:
                return kEndedByEscape;
            case console::kEnter:
                return kEndedByEnter;
            case console::kBackspace:
                if (caret_ > 0) text_.erase(--caret_, 1);
                return 0;
            case 0:
                return key.size() >= 2 ? handleExtended(static_cast<unsigned char>(key[1])) : 0;
            default:
                if (c >= 32) type(static_cast<char>(c));  // other control keys are ignored
                return 0;
        }
    }

  private:
    void writeText() {
        screen_.write(text_);
        screen_.write(std::string(maxLength_ - text_.size(), ' '));
    }

    int handleExtended(int scanCode) {
        switch (scanCode) {
            case console::scan::kHome:
                caret_ = 0;
                break;
            case console::scan::kLeft:
                if (caret_ > 0) --caret_;
                break;
            case console::scan::kRight:
                if (caret_ < text_.size()) ++caret_;
                break;
            case console::scan::kEnd:
                caret_ = text_.size();
                break;
            case console::scan::kDelete:
                if (caret_ < text_.size()) text_.erase(caret_, 1);
                break;
            case console::scan::kInsert:
                insertMode_ = !insertMode_;
                break;
            case console::scan::kUp:
                return kEndedByUp;
            case console::scan::kDown:
                return kEndedByDown;
            default:
                break;  // function keys, Page Up, Page Down and the rest
        }
        return 0;
    }

    // A full field refuses the character silently.
    void type(char k) {
        if (insertMode_) {
            if (text_.size() >= maxLength_) return;
            text_.insert(caret_, 1, k);
        } else {
            if (caret_ >= maxLength_) return;
            if (caret_ == text_.size()) {
                text_.push_back(k);
            } else {
                text_[caret_] = k;
            }
        }
        ++caret_;
    }

    console::TextScreen& screen_;
    int column_;
    int row_;
    std::size_t maxLength_;
    std::string& text_;
    std::size_t caret_;
    bool insertMode_ = true;
};

}  // namespace

int editLine(console::Console& console, int column, int row, int maxLength, std::string& text) {
    const auto width = static_cast<std::size_t>(std::max(maxLength, 0));
    if (text.size() > width) text.resize(width);

    console::TextScreen& screen = console.screen();
    screen.setColors(kFieldForeground, kFieldBackground);
    Field field(screen, column, row, width, text);
    int ending = 0;
    while (ending == 0) {
        field.draw();
        field.showCursor();
        ending = field.handle(console.nextKey());
    }
    field.finish();
    return ending;
}

}  // namespace tonebank::editor
