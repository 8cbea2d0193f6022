// Playing sample words on the speaker: a whole sound, or the one sample under the cursor.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"
#include "playback/speaker.h"
#include "soundbank/sound_bank.h"

namespace tonebank::playback {

// Plays `sampleData` (memory form) word by word up to and including its end word; keys typed
// meanwhile are read and dropped.
void playWholeSound(Speaker& speaker, console::Console& console,
                    const soundbank::Bytes& sampleData);

// Plays one word (memory form) for one rest period.
void playCurrentSample(Speaker& speaker, std::array<std::uint8_t, 2> word);

}  // namespace tonebank::playback
