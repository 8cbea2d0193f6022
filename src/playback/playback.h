// Playing sample words on the speaker: a whole sound, or the one sample under the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "playback/model/speaker.h"
#include "soundbank/sound_bank.h"

namespace tonebank::playback {

using soundbank::Word;

// The tone divisor of a word in memory form: both bytes complemented, the first one low.
constexpr std::uint16_t divisorOf(Word word) {
    return static_cast<std::uint16_t>((255 - word[1]) * 256 + (255 - word[0]));
}

// Runs once after each word has begun to sound; the editor reads and drops the keys typed
// meanwhile there, so that playing a sound never leaves keys waiting.
using BetweenWords = std::function<void()>;

// Asked after each word (and after betweenWords); true ends the sound there, as its end word
// would. The batch tool's player stops this way when it is interrupted.
using StopRequested = std::function<bool()>;

// Plays `sampleData` (memory form) word by word up to and including its end word FF FF, running
// `betweenWords` (when given) after each word. Data without an end word play until the byte
// position passes their end, so an empty sound plays nothing.
void playWholeSound(Speaker& speaker, const soundbank::Bytes& sampleData,
                    const BetweenWords& betweenWords = {}, const StopRequested& stop = {});

// Plays one word (memory form) for one rest period.
void playCurrentSample(Speaker& speaker, Word word);

}  // namespace tonebank::playback
