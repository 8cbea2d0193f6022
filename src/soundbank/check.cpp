/*
 * Lists what is wrong in a bank's bytes, as findings that each carry a sound number, a file
 * position and a sentence. Checks of the whole file come first, then the directory is read and
 * each sound's data is measured from its own offset to the next sound's. Sound 63 has no next
 * offset, so its end is searched for afterwards, and that end is what the size field and any
 * trailing bytes are compared with. Most findings do not stop the later checks.
 */
#include "soundbank/check.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

#include "soundbank/bank_shape.h"
#include "soundbank/loader.h"

namespace tonebank::soundbank {
namespace {

// "1 byte", "2 bytes".
std::string byteCount(std::uint64_t count) {
    return fmt::format("{} byte{}", count, count == 1 ? "" : "s");
}

// Reads a word with its low byte first, so 34 12 (hex) gives 0x1234. A word not wholly inside the
// file gives -1, which no real word (0 to 65535) can equal.
long fileWord(const Bytes& file, long at) {
    if (at < 0 || at + 1 >= static_cast<long>(file.size())) return -1;
    return file[at] | (file[at + 1] << 8);
}

// The extent of sound 63: up to and including its first end word.
long lastSoundEnd(const Bytes& file, long start) {
    // Steps by whole words from the start, so an FF FF that straddles two words does not count.
    // With a start of 2000 and the end word at 2008, the result is 2010, the position just after
    // it.
    for (long at = start; at + 1 < static_cast<long>(file.size()); at += 2) {
        if (file[at] == kEndByte && file[at + 1] == kEndByte) return at + 2;
    }
    return -1;
}

// The first end word of a sound's data, counted in whole words from its start.
bool hasEndWordAtItsEnd(const Bytes& file, long start, long length) {
    // This is the last word of the data: a start of 2000 and a length of 10 look at 2008. Lengths
    // below 2 hold no word and give false.
    long at = start + length - 2;
    return length >= 2 && fileWord(file, at) == 0xFFFF;
}

// An FF FF among sound `k`'s samples, before its last word: every reader stops the sound there.
std::optional<Problem> earlyEndWord(const Bytes& file, int k, long start, long length) {
    const auto first = file.begin() + start;
    const Bytes data(first, first + length);
    // Sample numbers start at 1 here, and 0 means that no early end word was found. With 10
    // samples and an end word at sample 4, 6 are never played; at sample 10 none are lost, which
    // gets the other wording. The caller must have made sure that the data lies inside the file,
    // because the copy above does not check.
    const long at = firstEndSample(data);
    if (at == 0) return std::nullopt;
    const long samples = wholeSamples(data);
    const long unplayed = samples - at;
    std::string text =
        fmt::format("sample {} of {} is FF FF, where every reader stops the sound", at, samples);
    if (unplayed == 0) {
        text += ", a word before its end word";
    } else {
        text += fmt::format(": the {} sample{} after it {} never played", unplayed,
                            unplayed == 1 ? "" : "s", unplayed == 1 ? "is" : "are");
    }
    return Problem{k, start + static_cast<long>(sampleIndex(at)), text};
}

}  // namespace

std::vector<Problem> checkBankFile(const Bytes& file) {
    return checkBankFile(file, file.size());
}

std::vector<Problem> checkBankFile(const Bytes& file, std::uint64_t fileBytes) {
    // In a finding, sound number 0 stands for the file as a whole, and 1 to 63 for a sound. The
    // second value is the file position it concerns.
    std::vector<Problem> problems;
    const long size = static_cast<long>(file.size());
    // Every other finding follows too: they say what a reader would make of it all the same.
    if (auto reason = notABankReason(file, fileBytes)) {
        problems.push_back({0, 0, "not a bank: " + *reason});
    }
    if (fileBytes > file.size()) {
        // The data of 63 sounds can't reach past what is read: the rest is nobody's.
        problems.push_back({0, size,
                            fmt::format("the file is {} bytes, larger than any bank can be; only "
                                        "its first {} bytes are checked",
                                        fileBytes, size)});
    }
    // Everything below indexes the header and relies on a complete directory, so a shorter file
    // ends the check here.
    if (size < kDataStart) {
        problems.push_back({0, size,
                            fmt::format("the file is {}, shorter than its {}-byte "
                                        "header and directory",
                                        byteCount(static_cast<std::uint64_t>(size)), kDataStart)});
        return problems;
    }

    // Slot 0 stays unused so that the index is the sound number. All offsets are read beforehand
    // because a sound's length needs the next sound's offset.
    std::array<long, kSoundCount + 1> offset{};
    for (int k = 1; k <= kSoundCount; ++k) {
        offset[k] = filePosition(readEntry(file, k).offset);
    }

    const bool signature = file[0] == 'S' && file[1] == 'N' && file[2] == 'D' && file[3] == 0;
    if (!signature) problems.push_back({0, 0, "the header does not begin with \"SND\\0\""});

    for (int k = 1; k <= kSoundCount; ++k) {
        const long record = kHeaderBytes + kEntryBytes * (k - 1);
        if (k == 1 && offset[k] > kMaxFirstOffset) {
            problems.push_back({k, record,
                                fmt::format("offset {} is past {}: the editor refuses the bank "
                                            "(Bad record number)",
                                            offset[k], kMaxFirstOffset)});
        }
        // The data follow the directory; a save puts them there, and a bank that must move them
        // up by a kilobyte may then no longer fit.
        if (k == 1 && offset[k] < kDataStart) {
            problems.push_back({k, record,
                                fmt::format("offset {} lies inside the header and directory, "
                                            "which end at {}",
                                            offset[k], kDataStart)});
        }
        if (offset[k] > size) {
            problems.push_back(
                {k, record,
                 fmt::format("offset {} lies outside the file ({} bytes)", offset[k], size)});
            // With its start outside the file the sound has no data to look at, so its length is
            // not judged either.
            continue;
        }
        if (k == kSoundCount) break;
        // The difference is cut to a signed 16-bit value. Offsets 3000 and 3500 give 500, and 3500
        // followed by 3000 gives -500; a gap over 32767 also turns negative, as 40000 becomes
        // -25536.
        const long length =
            static_cast<std::int16_t>(static_cast<std::uint16_t>(offset[k + 1] - offset[k]));
        // Only the first fault that fits is reported from this chain, so an odd length hides a
        // missing end word.
        if (length < 0) {
            problems.push_back({k, record, fmt::format("negative length {}", length)});
        } else if (length % 2 != 0) {
            problems.push_back({k, offset[k], fmt::format("odd length {}", length)});
        } else if (offset[k] + length > size) {
            problems.push_back({k, offset[k],
                                fmt::format("data of {} bytes reach past the end "
                                            "of the file",
                                            length)});
        } else if (length == 0) {
            // The game plays a sound from its offset up to an FF FF, wherever that lies.
            problems.push_back({k, offset[k],
                                "the sound holds nothing, not even its end word FF FF: the game "
                                "plays on into the next sound"});
        } else if (!hasEndWordAtItsEnd(file, offset[k], length)) {
            problems.push_back(
                {k, offset[k] + std::max(0L, length - 2), "the sound does not end with FF FF"});
        }
        // Kept apart from the chain above, so a sound can get this finding as well as one of
        // those. The condition keeps the copy in earlyEndWord within the file.
        if (length >= 0 && offset[k] + length <= size) {
            if (auto early = earlyEndWord(file, k, offset[k], length)) problems.push_back(*early);
        }
    }

    // An offset past the end also gives -1 here; the test below leaves that case out because the
    // loop has already reported it.
    const long end = lastSoundEnd(file, offset[kSoundCount]);
    if (offset[kSoundCount] <= size && end < 0) {
        problems.push_back({kSoundCount, offset[kSoundCount],
                            "no FF FF ends the sound before the end of the file"});
    }
    if (end - offset[kSoundCount] > kMaxSoundBytes) {
        problems.push_back({kSoundCount, offset[kSoundCount],
                            fmt::format("the sound runs {} bytes to its FF FF, over the {} a sound "
                                        "holds: the editor loads it empty",
                                        end - offset[kSoundCount], kMaxSoundBytes)});
    }
    if (end >= 0) {
        // The size field counts up to the end of the last sound's end word, without the closing 13
        // 10. It is compared only under the signature.
        if (signature && fileWord(file, 4) != end) {
            problems.push_back({0, 4,
                                fmt::format("the header's size field says {}, the data end "
                                            "at {}",
                                            fileWord(file, 4), end)});
        }
        // A save closes the file with 13 10, so exactly those two bytes are accepted. With the
        // data ending at 5000, a file of 5002 bytes passes if they are 13 10, while one of 5010 is
        // reported with 10 bytes left over.
        const std::uint64_t trailing =
            std::max(fileBytes, file.size()) - static_cast<std::uint64_t>(end);
        const bool lineEnd = trailing == 2 && file[end] == 13 && file[end + 1] == 10;
        if (trailing > 0 && !lineEnd) {
            problems.push_back(
                {0, end, fmt::format("{} of data after the last sound", byteCount(trailing))});
        }
    }
    return problems;
}

}  // namespace tonebank::soundbank
