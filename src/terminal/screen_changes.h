// Where a text screen differs from the one shown before it, row by row: what the terminal
// binding must hand on so that the terminal shows the new screen.
#pragma once

#include <vector>

#include "console/text_screen.h"

namespace tonebank::terminal {

using console::Cell;
using console::TextScreen;

// Columns `firstColumn` to `lastColumn` (1-based, inclusive) of `row` hold every cell of that
// row that changed; the cells between them may be unchanged.
struct ChangedSpan {
    int row = 1;
    int firstColumn = 1;
    int lastColumn = console::kColumns;

    friend bool operator==(const ChangedSpan&, const ChangedSpan&) = default;
};

// One span for each row where `after` differs from `before`, top to bottom; rows that are
// alike are left out. The cursor is not compared.
std::vector<ChangedSpan> changedSpans(const TextScreen& before, const TextScreen& after);

}  // namespace tonebank::terminal
