/*
 * Decides whether a file is plainly something other than a bank. A recognised header settles it at
 * once in the file's favour; otherwise the directory's offsets are walked in order and the first
 * bad one gives the reason. A strange header alone is therefore never enough to refuse a file.
 */
#include "soundbank/bank_shape.h"

#include <fmt/format.h>

#include <algorithm>

#include "soundbank/loader.h"

namespace tonebank::soundbank {
namespace {

bool hasBankHeader(const Bytes& file) {
    std::array<std::uint8_t, kHeaderBytes> header{};
    // The array starts as zeros and only the bytes present are copied, so a shorter file is judged
    // as if padded: an empty one passes as a zero header.
    std::copy_n(file.begin(), std::min<std::size_t>(file.size(), kHeaderBytes), header.begin());
    const bool game = header[0] == 'S' && header[1] == 'N' && header[2] == 'D' && header[3] == 0;
    const bool zeros =
        std::all_of(header.begin(), header.end(), [](std::uint8_t b) { return b == 0; });
    return game || zeros;
}

// What in the directory does not read as a bank's, or nothing.
std::optional<std::string> directoryProblem(const Bytes& file, std::uint64_t fileBytes) {
    long previous = 0;
    for (int k = 1; k <= kSoundCount; ++k) {
        const long offset = filePosition(readEntry(file, k).offset);
        if (offset < kDataStart) {
            return fmt::format("sound {}'s offset {} lies inside the header and directory", k,
                               offset);
        }
        if (static_cast<std::uint64_t>(offset) > fileBytes) {
            return fmt::format("sound {}'s offset {} lies past the end of the file ({} bytes)", k,
                               offset, fileBytes);
        }
        // Equal offsets pass, as an empty sound shares its offset with the next one; 3000 followed
        // by 2990 does not.
        if (k > 1 && offset < previous) {
            return fmt::format("sound {}'s offset {} falls below sound {}'s {}", k, offset, k - 1,
                               previous);
        }
        previous = offset;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> notABankReason(const Bytes& file, std::uint64_t fileBytes) {
    if (hasBankHeader(file)) return std::nullopt;
    auto problem = directoryProblem(file, std::max<std::uint64_t>(fileBytes, file.size()));
    if (!problem) return std::nullopt;
    return "its header is neither a bank's nor zeros, and " + *problem;
}

std::optional<std::string> notABankReason(const Bytes& file) {
    return notABankReason(file, file.size());
}

}  // namespace tonebank::soundbank
