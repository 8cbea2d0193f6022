// Where the whole samples of a sound's byte string lie, for strings of any length.
#pragma once

#include "soundbank/sound_bank.h"

namespace tonebank::soundbank {

// The samples are the byte pairs from the start that end before the string's last two bytes
// (the end word). An even string of L bytes holds (L - 2) / 2 of them; an odd one leaves a stray
// byte between its samples and its last two bytes; a string shorter than 2 bytes holds none.
inline long wholeSamples(const Bytes& data) {
    const auto length = static_cast<long>(data.size());
    return length >= 2 ? (length - 2) / 2 : 0;
}

// Whether sample `k` (1-based) is one of them: its bytes 2k - 1 and 2k exist and are not the
// end word's.
inline bool holdsSample(const Bytes& data, long k) {
    return k >= 1 && k <= wholeSamples(data);
}

}  // namespace tonebank::soundbank
