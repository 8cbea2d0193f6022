/*
 * Turns a sound into audio in two passes. A speaker playing on a virtual clock first records its
 * events into a timeline; a synthesiser then replays them, rendering up to each event's frame
 * before applying it. The last render call fills what is left of the buffer, which is the tail.
 */
#include "playback/synthesis/offline_renderer.h"

#include <cmath>

#include "playback/model/clock.h"
#include "playback/model/event_timeline.h"

namespace tonebank::playback {

std::vector<SpeakerEvent> wholeSoundEvents(const soundbank::Bytes& sampleData) {
    VirtualClock clock;
    EventTimeline timeline;
    Speaker speaker(clock, &timeline);
    playWholeSound(speaker, sampleData);
    return timeline.events();
}

std::vector<SpeakerEvent> currentSampleEvents(Word word) {
    VirtualClock clock;
    EventTimeline timeline;
    Speaker speaker(clock, &timeline);
    playCurrentSample(speaker, word);
    return timeline.events();
}

std::vector<float> renderEvents(std::span<const SpeakerEvent> events, int rateHz,
                                SynthOptions options) {
    if (events.empty()) return {};
    SpeakerSynth synth(rateHz, options);
    synth.mapClock(0, 0.0);
    const auto last = static_cast<std::int64_t>(std::ceil(synth.frameOf(events.back().time)));
    // At 44100 Hz the tail is 4410 frames, so a last event at frame 100.25 gives 101 + 4410 + 16 =
    // 4527 output frames.
    const std::int64_t timeline = last + static_cast<std::int64_t>(rateHz) * kTailMs / 1000;

    // The synthesiser's output runs kDelayFrames behind its timeline, which is the lead-in: the
    // first output frame shows the timeline kDelayFrames before word 0.
    static_assert(kLeadInFrames == SpeakerSynth::kDelayFrames);
    std::vector<float> out(static_cast<std::size_t>(timeline + kLeadInFrames));
    std::size_t done = 0;
    for (const SpeakerEvent& event : events) {
        // Rounding down stops rendering at or before the event, so its step keeps its fraction:
        // for frame 100.25, output runs up to 100 and the step goes in at 100.25. Events within
        // one frame render nothing between them.
        const auto due = static_cast<std::size_t>(std::floor(synth.frameOf(event.time)));
        if (due > done) {
            synth.render(out.data() + done, static_cast<int>(due - done));
            done = due;
        }
        synth.apply(event);
    }
    synth.render(out.data() + done, static_cast<int>(out.size() - done));
    return out;
}

std::vector<float> renderOffline(const soundbank::Bytes& sampleData, int rateHz,
                                 SynthOptions options) {
    return renderEvents(wholeSoundEvents(sampleData), rateHz, options);
}

std::vector<float> renderOfflineWord(Word word, int rateHz, SynthOptions options) {
    return renderEvents(currentSampleEvents(word), rateHz, options);
}

}  // namespace tonebank::playback
