/*
 * Feeds a libvterm emulator and reads its screen, cursor and modes back as plain values. Bytes
 * enter through feed(); during that call libvterm updates its cells and calls onTermProp, which
 * caches modes in members. Replies and encoded keys leave through onOutput. Cell reads go to
 * libvterm on demand, converting 1-based positions to its 0-based ones and its colours to the 16
 * text colours.
 */
#include "virtual_terminal.h"

#include <array>
#include <stdexcept>

#include "console/utf8.h"

namespace tonebank::e2e {

// GoogleTest finds this by argument-dependent lookup when an expectation on cells fails. std::dec
// comes before the colours because std::hex sticks to the stream.
void PrintTo(const Cell& cell, std::ostream* out) {
    std::string glyph;
    console::appendUtf8(glyph, cell.ch);
    *out << "{'" << glyph << "' U+" << std::hex << static_cast<unsigned>(cell.ch) << std::dec
         << ", fg " << cell.fg << ", bg " << cell.bg << "}";
}

void PrintTo(const CellLook& look, std::ostream* out) {
    *out << "{" << (look.bold ? "bold" : "") << (look.underline ? " underline" : "")
         << (look.reverse ? " reverse" : "") << "}";
}

int textColourOfAnsi(int index) {
    // ANSI: black, red, green, yellow, blue, magenta, cyan, white; the text colours have blue at 1,
    // cyan at 3, red at 4 and brown at 6. The swap is its own inverse; bright colours are +8.
    static constexpr std::array<int, 8> kSwap{0, 4, 2, 6, 1, 5, 3, 7};
    // The remainder picks the hue and the integer division keeps the bright offset: 12 gives
    // kSwap[4] + 8 = 9.
    return kSwap[static_cast<std::size_t>(index % 8)] + (index / 8) * 8;
}

VirtualTerminal::VirtualTerminal(int rows, int columns,
                                 std::function<void(std::string_view)> output)
    : rows_(rows), columns_(columns), output_(std::move(output)), vterm_(vterm_new(rows, columns)) {
    if (!vterm_) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, &VirtualTerminal::onOutput, this);
    screen_ = vterm_obtain_screen(vterm_);
    callbacks_.settermprop = &VirtualTerminal::onTermProp;
    // libvterm keeps the pointer to callbacks_ and this, so both must stay at one address while
    // vterm_ lives; the class is not copyable.
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    // Without this libvterm has no alternate buffer and refuses a program's request to switch to
    // it.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() {
    // Frees the screen and state layers too, so screen_ needs no release of its own.
    vterm_free(vterm_);
}

void VirtualTerminal::feed(std::string_view bytes) {
    vterm_input_write(vterm_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

void VirtualTerminal::resize(int rows, int columns) {
    // The bounds checks of the cell readers use these copies, so they must change together with
    // libvterm's size.
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vterm_, rows, columns);
}

void VirtualTerminal::key(VTermKey key, VTermModifier modifiers) {
    vterm_keyboard_key(vterm_, key, modifiers);
}

void VirtualTerminal::character(char32_t ch, VTermModifier modifiers) {
    vterm_keyboard_unichar(vterm_, static_cast<uint32_t>(ch), modifiers);
}

int VirtualTerminal::onTermProp(VTermProp prop, VTermValue* value, void* self) {
    auto* terminal = static_cast<VirtualTerminal*>(self);
    if (prop == VTERM_PROP_ALTSCREEN) {
        terminal->altScreen_ = value->boolean != 0;
        // Stays true after the program returns to the main screen.
        terminal->usedAltScreen_ = terminal->usedAltScreen_ || terminal->altScreen_;
    }
    if (prop == VTERM_PROP_CURSORVISIBLE) terminal->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) {
        terminal->cursorShape_ =
            value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::underline
            : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::bar
                                                               : CursorShape::block;
    }
    return 1;
}

void VirtualTerminal::onOutput(const char* bytes, std::size_t length, void* self) {
    auto* terminal = static_cast<VirtualTerminal*>(self);
    // An empty function, as from nullptr, drops the bytes. The view is good only during the call.
    if (terminal->output_) terminal->output_(std::string_view(bytes, length));
}

// Tries the default flag first, then a direct index, then an RGB match against the palette. The
// colour is a copy, so converting it leaves the caller's cell alone.
int VirtualTerminal::textColour(VTermColor colour) const {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return kDefaultColour;
    }
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
        return textColourOfAnsi(colour.indexed.idx);
    }
    // A 256-colour index or an RGB value counts only when it is exactly one of the 16 colours.
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    VTermState* state = vterm_obtain_state(vterm_);
    // The lowest matching index wins. RGB 0, 0, 224 equals palette entry 4 in the tests, giving
    // text colour 1.
    for (int index = 0; index < 16; ++index) {
        VTermColor entry;
        vterm_state_get_palette_color(state, index, &entry);
        vterm_state_convert_color_to_rgb(state, &entry);
        if (entry.rgb.red == colour.rgb.red && entry.rgb.green == colour.rgb.green &&
            entry.rgb.blue == colour.rgb.blue) {
            return textColourOfAnsi(index);
        }
    }
    return kOtherColour;
}

Cell VirtualTerminal::cellAt(int row, int column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) {
        throw std::out_of_range("cell outside the screen");
    }
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    Cell cell;
    cell.ch = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
    cell.fg = textColour(raw.fg);
    cell.bg = textColour(raw.bg);
    // Swapped after conversion: red on green with reverse goes from 4 on 2 to 2 on 4. Two default
    // colours look the same either way.
    if (raw.attrs.reverse) std::swap(cell.fg, cell.bg);
    return cell;
}

CellLook VirtualTerminal::lookAt(int row, int column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) {
        throw std::out_of_range("cell outside the screen");
    }
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    return {raw.attrs.bold != 0, raw.attrs.underline != 0, raw.attrs.reverse != 0};
}

std::string VirtualTerminal::text(int row, int column, int length) const {
    // A negative length means the rest of the row: column 71 of 80 leaves 10 cells.
    if (length < 0) length = columns_ - column + 1;
    std::string out;
    for (int c = column; c < column + length && c <= columns_; ++c) {
        console::appendUtf8(out, cellAt(row, c).ch);
    }
    return out;
}

std::string VirtualTerminal::dump() const {
    std::string out;
    for (int row = 1; row <= rows_; ++row) {
        out += (row < 10 ? " " : "") + std::to_string(row) + "|" + text(row) + "|\n";
    }
    return out;
}

std::pair<int, int> VirtualTerminal::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return {pos.row + 1, pos.col + 1};
}

}  // namespace tonebank::e2e
