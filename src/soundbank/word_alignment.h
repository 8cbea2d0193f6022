// Lining up the words of two versions of a sound: which words both hold, in order, and which
// one version gained or lost, as a shortest edit script.
#pragma once

#include <cstdint>
#include <vector>

namespace tonebank::soundbank {

// One step of the alignment: a word both sounds hold, or one only the old or only the new holds.
struct AlignedWord {
    enum class Kind { common, removed, added };
    Kind kind = Kind::common;
    long oldSample = 0;  // 1-based position in the old words; 0 for an added word
    long newSample = 0;  // 1-based position in the new words; 0 for a removed word
    std::uint16_t word = 0;

    friend bool operator==(const AlignedWord&, const AlignedWord&) = default;
};

// The fewest words removed and added that turn `before` into `after`, with the words they share
// in between, in order (an O(ND) shortest edit script). Within a run of changes, the removed
// words come before the added ones, as a unified diff lists them.
std::vector<AlignedWord> alignWords(const std::vector<std::uint16_t>& before,
                                    const std::vector<std::uint16_t>& after);

}  // namespace tonebank::soundbank
