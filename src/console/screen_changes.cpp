/*
 * Compares two screens row by row and gives at most one span per row, from its first differing
 * column to its last, with equal cells in between included.
 */
#include "console/screen_changes.h"

namespace tonebank::console {

std::vector<ChangedSpan> changedSpans(const TextScreen& before, const TextScreen& after) {
    std::vector<ChangedSpan> spans;
    for (int r = 1; r <= kRows; ++r) {
        int first = 1;
        while (first <= kColumns && before.cell(r, first) == after.cell(r, first)) ++first;
        if (first > kColumns) continue;
        // Needs no lower bound: the cell at first differs, so the scan stops there at the latest.
        int last = kColumns;
        while (before.cell(r, last) == after.cell(r, last)) --last;
        spans.push_back({r, first, last});
    }
    return spans;
}

}  // namespace tonebank::console
