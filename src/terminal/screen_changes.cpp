/*
 * Passes over rows whose bytes match and narrows each other row from both ends to a single span.
 */
#include "terminal/screen_changes.h"

#include <cstring>
#include <type_traits>

namespace tonebank::terminal {

using console::kColumns;
using console::kRows;

// Rows are compared as bytes first: most rows are alike from one present to the next.
static_assert(std::has_unique_object_representations_v<Cell>);

std::vector<ChangedSpan> changedSpans(const TextScreen& before, const TextScreen& after) {
    std::vector<ChangedSpan> spans;
    for (int r = 1; r <= kRows; ++r) {
        const auto& was = before.rowCells(r);
        const auto& now = after.rowCells(r);
        if (std::memcmp(was.data(), now.data(), sizeof was) == 0) continue;
        int first = 0;
        // Needs no bounds check: the bytes differ and Cell has no padding, so an unequal cell
        // stops this scan and the one from the right.
        while (was[static_cast<std::size_t>(first)] == now[static_cast<std::size_t>(first)])
            ++first;
        int last = kColumns - 1;
        while (was[static_cast<std::size_t>(last)] == now[static_cast<std::size_t>(last)]) --last;
        // From 0-based indexes to 1-based columns: changes at indexes 4 and 9 give columns 5 to
        // 10.
        spans.push_back({r, first + 1, last + 1});
    }
    return spans;
}

}  // namespace tonebank::terminal
