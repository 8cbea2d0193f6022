// Checking a bank file for everything that a reader of the bank would trip over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soundbank/sound_bank.h"

namespace tonebank::soundbank {

struct Problem {
    int sound = 0;    // 1..63, or 0 for the file as a whole
    long offset = 0;  // byte position in the file the problem is at
    std::string text;
};

// Every inconsistency in `file`, in file order of the sounds: the header, lengths, end words,
// offsets and trailing data. `fileBytes` is the whole file's size when `file` holds only the
// start of it (a file larger than kMaxBankReadBytes is not read in whole).
std::vector<Problem> checkBankFile(const Bytes& file);
std::vector<Problem> checkBankFile(const Bytes& file, std::uint64_t fileBytes);

}  // namespace tonebank::soundbank
