#include "terminal/screen_writer.h"

#include <curses.h>
#include <term.h>

#include <tuple>

namespace tonebank::terminal {

using console::Cell;
using console::kColumns;
using console::kRows;

namespace {

// A terminfo string capability without padding, or "" when the terminal has none.
std::string terminfoString(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return withoutPadding(value);
}

}  // namespace

std::optional<ScreenWriter> ScreenWriter::forTerminal(ColourDepth depth,
                                                      std::array<std::string, 256> glyphBytes) {
    // Writing the last cell of a terminal that wraps at once, without the pending wrap of the
    // VT100 and its successors, would scroll the whole screen.
    const bool scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    return withCapabilities(depth, std::move(glyphBytes), terminfoString, scrolls);
}

std::optional<ScreenWriter> ScreenWriter::withCapabilities(
    ColourDepth depth, std::array<std::string, 256> glyphBytes,
    const std::function<std::string(const char*)>& capability, bool scrollsAtLastCell) {
    ScreenWriter writer;
    writer.glyphBytes_ = std::move(glyphBytes);
    writer.parameterised_ = {capability("cup"), capability("vpa"), capability("hpa"), {}, {}};
    writer.cub1_ = capability("cub1");
    writer.sgr0_ = capability("sgr0");
    writer.op_ = capability("op");
    writer.clear_ = capability("clear");
    writer.bold_ = capability("bold");
    writer.reverse_ = capability("rev");
    writer.blink_ = capability("blink");
    if (depth != ColourDepth::none) {
        writer.parameterised_[setaf] = capability("setaf");
        writer.parameterised_[setab] = capability("setab");
    }
    const bool colours = depth == ColourDepth::none ||
                         (!writer.parameterised_[setaf].empty() &&
                          !writer.parameterised_[setab].empty() && !writer.op_.empty());
    if (scrollsAtLastCell || writer.parameterised_[cup].empty() || writer.sgr0_.empty() ||
        writer.clear_.empty() || !colours) {
        return std::nullopt;
    }
    return writer;
}

const std::string& ScreenWriter::formatted(Parameterised which, int first, int second) {
    const auto key = std::tuple{which, first, second};
    auto found = formatted_.find(key);
    if (found != formatted_.end()) return found->second;
    const char* text = tiparm(parameterised_[which].c_str(), first, second);
    return formatted_.emplace(key, text != nullptr ? text : "").first->second;
}

void ScreenWriter::appendMove(int row, int column, std::string& out) {
    if (row == row_ && column == column_) return;
    // The shortest of the moves the terminal has; the relative ones only from a known place.
    const std::string* best = &formatted(cup, row - 1, column - 1);
    std::string candidate;
    auto consider = [&](std::string text) {
        if (!text.empty() && text.size() < best->size()) {
            candidate = std::move(text);
            best = &candidate;
        }
    };
    if (row_ != 0 && column_ != 0) {
        const bool rows = !parameterised_[vpa].empty();
        if (row == row_ && !parameterised_[hpa].empty()) consider(formatted(hpa, column - 1));
        if (row == row_ && column == column_ - 1) consider(cub1_);
        if (column == column_ && rows) consider(formatted(vpa, row - 1));
        if (column == column_ - 1 && rows && !cub1_.empty())
            consider(formatted(vpa, row - 1) + cub1_);
    }
    out += *best;
    row_ = row;
    column_ = column;
}

void ScreenWriter::appendLook(const Look& look, std::string& out) {
    if (look_ && *look_ == look) return;
    // An attribute is turned off only by the reset of all of them (and, on some terminals,
    // of the colours).
    const bool reset = !look_ || (look_->bold && !look.bold) || (look_->reverse && !look.reverse) ||
                       (look_->blink && !look.blink);
    Look now = reset ? Look{} : *look_;
    if (reset) {
        const bool coloured = !look_ || look_->foreground >= 0 || look_->background >= 0;
        if (coloured && !op_.empty()) out += op_;
        out += sgr0_;
    }
    if (look.bold && !now.bold) out += bold_;
    if (look.reverse && !now.reverse) out += reverse_;
    if (look.blink && !now.blink) out += blink_;
    if ((look.foreground < 0 || look.background < 0) &&
        (now.foreground != look.foreground || now.background != look.background)) {
        // The terminal's own colours are one control for both.
        if (!op_.empty()) out += op_;
        now.foreground = now.background = -1;
    }
    if (look.foreground >= 0 && look.foreground != now.foreground)
        out += formatted(setaf, look.foreground);
    if (look.background >= 0 && look.background != now.background)
        out += formatted(setab, look.background);
    look_ = look;
}

void ScreenWriter::appendSpan(const TextScreen& screen, const ChangedSpan& span,
                              const LookOf& lookOf, std::string& out) {
    appendMove(span.row, span.firstColumn, out);
    for (int c = span.firstColumn; c <= span.lastColumn; ++c) {
        const Cell& cell = screen.cell(span.row, c);
        appendLook(lookOf(cell), out);
        out += glyphBytes_[cell.ch];
    }
    column_ = span.lastColumn + 1;
    // Past the last column the cursor waits to wrap: where it is depends on the terminal.
    if (column_ > kColumns) row_ = column_ = 0;
}

void ScreenWriter::appendSpans(const TextScreen& screen, const std::vector<ChangedSpan>& spans,
                               const LookOf& lookOf, std::string& out) {
    for (const ChangedSpan& span : spans) appendSpan(screen, span, lookOf, out);
}

void ScreenWriter::appendWholeScreen(const TextScreen& screen, const LookOf& lookOf,
                                     std::string& out) {
    // Cleared in the terminal's own colours: a larger terminal shows them beside and below.
    // Whatever came before (the library's drawing, a stop and a resume) is not taken for
    // known.
    forgetLook();
    appendPlainLook(out);
    out += clear_;
    row_ = column_ = 1;
    for (int r = 1; r <= kRows; ++r) appendSpan(screen, {r, 1, kColumns}, lookOf, out);
}

void ScreenWriter::appendPlainLook(std::string& out) {
    if (look_ && *look_ == Look{}) return;
    if (!op_.empty()) out += op_;
    out += sgr0_;
    look_ = Look{};
}

std::optional<std::pair<int, int>> ScreenWriter::cursor() const {
    if (row_ == 0 || column_ == 0) return std::nullopt;
    return std::pair{row_, column_};
}

}  // namespace tonebank::terminal
