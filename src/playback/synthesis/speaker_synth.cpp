/*
 * Converts speaker events into level steps for the band-limited synthesiser, then filters and
 * scales the result. Tone edges are generated lazily: both applying an event and rendering a block
 * first emit the edges due before that point. The edge cursor and the current level carry over
 * between calls, so events must be applied in time order, before their frames are rendered.
 */
#include "playback/synthesis/speaker_synth.h"

#include <algorithm>
#include <cmath>

namespace tonebank::playback {

SpeakerSynth::SpeakerSynth(int rateHz, SynthOptions options)
    : rateHz_(rateHz), options_(options), filter_(rateHz) {}

void SpeakerSynth::mapClock(Clocks time, double frame) {
    originClock_ = time;
    originFrame_ = frame;
    edgeCursor_ = time;
}

double SpeakerSynth::frameOf(Clocks time) const {
    // The product stays exact in a double for any run shorter than a few years.
    return originFrame_ + static_cast<double>((time - originClock_) * rateHz_) /
                              static_cast<double>(kInputClockHz);
}

Clocks SpeakerSynth::clockAt(double frame) const {
    const double clocks =
        std::ceil((frame - originFrame_) * static_cast<double>(kInputClockHz) / rateHz_);
    Clocks time = originClock_ + static_cast<Clocks>(clocks);
    // Guard the rounding: the result must map on or after `frame`, and be the first that does.
    while (frameOf(time) < frame) ++time;
    while (frameOf(time - 1) >= frame) --time;
    return time;
}

bool SpeakerSynth::aboveNyquist() const {
    // This is clock / divisor > rate / 2 multiplied out, so no division rounds; a tone exactly at
    // the Nyquist frequency still counts as a wave.
    return static_cast<Clocks>(tone_.divisor()) * rateHz_ < 2 * kInputClockHz;
}

float SpeakerSynth::restartLevel() const {
    if (!tone_.speakerOn()) return 0.0f;
    if (aboveNyquist()) {
        const double d = tone_.divisor();
        // The mean of +1 for the high clocks and -1 for the rest: 6 high clocks of 10 give (12 -
        // 10) / 10 = 0.2.
        return static_cast<float>((2.0 * static_cast<double>(tone_.highClocks()) - d) / d);
    }
    return 1.0f;
}

void SpeakerSynth::setLevel(double frame, float level) {
    if (level == level_) return;
    blep_.addStep(frame, level - level_);
    level_ = level;
}

void SpeakerSynth::emitEdgesBefore(Clocks limit) {
    if (!tone_.speakerOn() || aboveNyquist()) {
        // The cursor stops one clock short of the limit, so an edge exactly at the limit is still
        // found by the next call.
        edgeCursor_ = std::max(edgeCursor_, limit - 1);
        return;
    }
    for (;;) {
        const Clocks edge = tone_.nextEdgeAfter(edgeCursor_);
        if (edge >= limit) break;
        setLevel(frameOf(edge), tone_.outputAt(edge) ? 1.0f : -1.0f);
        edgeCursor_ = edge;
    }
    edgeCursor_ = std::max(edgeCursor_, limit - 1);
}

void SpeakerSynth::apply(const SpeakerEvent& event) {
    // An event that comes after its frame has been rendered takes effect at once.
    const Clocks time = std::max(event.time, clockAt(static_cast<double>(position())));
    // Edges of the old tone must go out before the switch or load changes the generator. One
    // falling exactly at `time` is dropped, as the restart level set below replaces it.
    emitEdgesBefore(time);
    switch (event.kind) {
        case EventKind::speakerOn:
            tone_.switchSpeaker(time, true);
            break;
        case EventKind::speakerOff:
            tone_.switchSpeaker(time, false);
            break;
        case EventKind::divisorLoaded:
        case EventKind::restBegins:
            tone_.load(time, event.divisor);
            break;
    }
    setLevel(frameOf(time), restartLevel());
    edgeCursor_ = time;
}

void SpeakerSynth::render(float* out, int frames) {
    while (frames > 0) {
        const int block = std::min(frames, BlepSynth::kMaxBlock);
        // Each edge before this limit maps to a frame before the block's end, so its step is added
        // before the block is rendered.
        emitEdgesBefore(clockAt(static_cast<double>(position() + block)));
        blep_.render(out, block);
        for (int n = 0; n < block; ++n) {
            const float raw = out[n];
            out[n] = options_.volume * (options_.speakerCharacter ? filter_.process(raw) : raw);
        }
        out += block;
        frames -= block;
    }
}

}  // namespace tonebank::playback
