// The game's own way of playing a sound: the events its timer-interrupt driver produces.
#pragma once

#include <vector>

#include "playback/model/speaker_event.h"
#include "soundbank/sound_bank.h"

namespace tonebank::playback {

// One word per rest period (8192 input clocks) from time 0: a word 0000 (file form) switches the
// speaker off for that word, any other word loads its tone and switches the speaker on, and
// FF FF (or the end of the data) ends the sound with the speaker off. `sampleData` is in memory
// form, as the bank holds it.
std::vector<SpeakerEvent> gameDriverEvents(const soundbank::Bytes& sampleData);

}  // namespace tonebank::playback
