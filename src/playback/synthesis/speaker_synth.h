// The synthesiser: plays the speaker's event stream through the tone generator, band-limited
// steps and the speaker's filters, on a timeline of frames mapped from model time.
#pragma once

#include <cstdint>

#include "playback/model/speaker_event.h"
#include "playback/model/tone_generator.h"
#include "playback/synthesis/blep_synth.h"
#include "playback/synthesis/filters.h"

namespace tonebank::playback {

struct SynthOptions {
    // The filters that give the small speaker's character; without them the output is the bare
    // band-limited wave, levels -1 and +1, for measuring.
    bool speakerCharacter = true;
    float volume = 0.3f;
};

class SpeakerSynth {
  public:
    // Output frame n shows the timeline at n - kDelayFrames.
    static constexpr int kDelayFrames = BlepSynth::kDelayFrames;

    explicit SpeakerSynth(int rateHz, SynthOptions options = {});

    int rateHz() const { return rateHz_; }

    // From now on, model time `time` falls on timeline frame `frame`; done while the speaker is
    // off, before it is switched on at `time`.
    void mapClock(Clocks time, double frame);
    double frameOf(Clocks time) const;
    // Moves the timeline from the present on `frames` whole frames later, while a sound plays:
    // what is sounding holds for that much longer.
    void delayTimeline(std::int64_t frames) { originFrame_ += static_cast<double>(frames); }
    Clocks originClock() const { return originClock_; }
    double originFrame() const { return originFrame_; }
    // The first model time that falls on or after timeline frame `frame`.
    Clocks clockAt(double frame) const;

    // The next output frame, and the earliest timeline frame an event can still land on.
    std::int64_t position() const { return blep_.position(); }

    // Applies `event` at the frame its time maps to, or at position() when that has passed. The
    // frame must lie less than BlepSynth::kMaxBlock ahead of position().
    void apply(const SpeakerEvent& event);

    // Writes the next `frames` output frames.
    void render(float* out, int frames);

  private:
    // The level the tone generator's output stands at right after a load or a switch: 0 with
    // the speaker off, +1 when a wave restarts high, or the wave's mean for a tone above the
    // Nyquist frequency, which a band-limited signal cannot carry at all.
    float restartLevel() const;
    bool aboveNyquist() const;
    void emitEdgesBefore(Clocks limit);
    void setLevel(double frame, float level);

    int rateHz_;
    SynthOptions options_;
    ToneGenerator tone_;
    BlepSynth blep_;
    SpeakerFilter filter_;
    Clocks originClock_ = 0;
    double originFrame_ = 0.0;
    Clocks edgeCursor_ = 0;  // tone edges up to here have been turned into steps
    float level_ = 0.0f;     // the unfiltered level at the edge cursor
};

}  // namespace tonebank::playback
