#include "soundbank/word_alignment.h"

#include <dtl/dtl.hpp>

#include <algorithm>

namespace tonebank::soundbank {

std::vector<AlignedWord> alignWords(const std::vector<std::uint16_t>& before,
                                    const std::vector<std::uint16_t>& after) {
    // The one place the diff template library is used: Wu's O(NP) refinement of Myers' O(ND)
    // shortest edit script.
    dtl::Diff<std::uint16_t, std::vector<std::uint16_t>> diff(before, after);
    diff.compose();
    std::vector<AlignedWord> steps;
    for (const auto& [word, info] : diff.getSes().getSequence()) {
        AlignedWord step;
        step.word = word;
        if (info.type == dtl::SES_COMMON) {
            step.oldSample = static_cast<long>(info.beforeIdx);
            step.newSample = static_cast<long>(info.afterIdx);
        } else if (info.type == dtl::SES_DELETE) {
            step.kind = AlignedWord::Kind::removed;
            step.oldSample = static_cast<long>(info.beforeIdx);
        } else {
            step.kind = AlignedWord::Kind::added;
            step.newSample = static_cast<long>(info.afterIdx);
        }
        steps.push_back(step);
    }
    // Each run of changes with its removed words first, each kind in its own order.
    for (auto run = steps.begin(); run != steps.end();) {
        const auto isCommon = [](const AlignedWord& s) {
            return s.kind == AlignedWord::Kind::common;
        };
        run = std::find_if_not(run, steps.end(), isCommon);
        const auto end = std::find_if(run, steps.end(), isCommon);
        std::stable_partition(
            run, end, [](const AlignedWord& s) { return s.kind == AlignedWord::Kind::removed; });
        run = end;
    }
    return steps;
}

}  // namespace tonebank::soundbank
