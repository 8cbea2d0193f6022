// The offline renderer: the speaker model on a virtual clock and the synthesiser, rendering a
// sound exactly as the program plays it, with no reaction time between a rest beginning and the
// next word's tone. The reference for tests, and the source of exported audio.
#pragma once

#include <span>
#include <vector>

#include "playback/playback.h"
#include "playback/speaker_event.h"
#include "playback/speaker_synth.h"
#include "soundbank/sound_bank.h"

namespace tonebank::playback {

// Lets the filters ring out after the speaker has stopped.
inline constexpr int kTailMs = 25;

// The events of playWholeSound and playCurrentSample, from a speaker that starts idle at time 0.
std::vector<SpeakerEvent> wholeSoundEvents(const soundbank::Bytes& sampleData);
std::vector<SpeakerEvent> currentSampleEvents(Word word);

// Renders `events` (in time order) with the first one at frame 0, up to the last one plus the
// tail. Frame n shows model time n / rateHz seconds after the first event.
std::vector<float> renderEvents(std::span<const SpeakerEvent> events, int rateHz,
                                SynthOptions options = {});

// playWholeSound of `sampleData` (memory form), and playCurrentSample of `word`, as audio.
std::vector<float> renderOffline(const soundbank::Bytes& sampleData, int rateHz,
                                 SynthOptions options = {});
std::vector<float> renderOfflineWord(Word word, int rateHz, SynthOptions options = {});

}  // namespace tonebank::playback
