// The offline renderer: the speaker model on a virtual clock and the synthesiser, rendering a
// sound exactly as the program plays it, with no reaction time between a rest beginning and the
// next word's tone. The reference for tests, and the source of exported audio.
#pragma once

#include <span>
#include <vector>

#include "playback/model/speaker_event.h"
#include "playback/playback.h"
#include "playback/synthesis/speaker_synth.h"
#include "soundbank/sound_bank.h"

namespace tonebank::playback {

// A rendering starts and ends at rest. Word 0 falls on frame kLeadInFrames, where the
// band-limited step of its first edge begins to rise from exact zero; after the last event the
// filters ring out for kTailMs, which brings the high-pass's decay (time constant 8 ms) from a
// full-scale step to far below one 16-bit step.
inline constexpr int kLeadInFrames = SpeakerSynth::kDelayFrames;
inline constexpr int kTailMs = 100;

// The events of playWholeSound and playCurrentSample, from a speaker that starts idle at time 0.
std::vector<SpeakerEvent> wholeSoundEvents(const soundbank::Bytes& sampleData);
std::vector<SpeakerEvent> currentSampleEvents(Word word);

// Renders `events` (in time order, from model time 0 on, the start of word 0), up to the last one
// plus the tail. Frame n shows model time (n - kLeadInFrames) / rateHz seconds, so word k of a
// sound starts at the same frame whatever words came before it.
std::vector<float> renderEvents(std::span<const SpeakerEvent> events, int rateHz,
                                SynthOptions options = {});

// playWholeSound of `sampleData` (memory form), and playCurrentSample of `word`, as audio.
std::vector<float> renderOffline(const soundbank::Bytes& sampleData, int rateHz,
                                 SynthOptions options = {});
std::vector<float> renderOfflineWord(Word word, int rateHz, SynthOptions options = {});

}  // namespace tonebank::playback
