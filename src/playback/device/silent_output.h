// The output used when there is no audio device: it plays nothing, and the speaker keeps the
// same timing on the wall clock.
#pragma once

#include "playback/device/audio_output.h"

namespace tonebank::playback {

class SilentOutput : public AudioOutput {
  public:
    AudioFormat format() const override { return {}; }
    bool audible() const override { return false; }
    void start(AudioSource&, const Clock&) override {}
    void stop() override {}
    void pauseAt(Clocks) override {}
    bool resume() override { return false; }
};

}  // namespace tonebank::playback
