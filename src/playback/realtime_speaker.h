// The speaker as the program runs it: the model on the wall clock, rendered on the audio device,
// or silent with the same timing when there is no device.
#pragma once

#include <memory>

#include "playback/audio_output.h"
#include "playback/clock.h"
#include "playback/realtime_renderer.h"
#include "playback/speaker.h"

namespace tonebank::playback {

class RealTimeSpeaker {
  public:
    // Plays through `output` when it is audible; silent otherwise.
    explicit RealTimeSpeaker(std::unique_ptr<AudioOutput> output);
    ~RealTimeSpeaker();

    RealTimeSpeaker(const RealTimeSpeaker&) = delete;
    RealTimeSpeaker& operator=(const RealTimeSpeaker&) = delete;

    // The SDL device, or the silent output when none opens.
    static std::unique_ptr<RealTimeSpeaker> open();

    Speaker& speaker() { return speaker_; }
    bool audible() const { return renderer_ != nullptr; }
    // Null when silent.
    const RealTimeRenderer* renderer() const { return renderer_.get(); }

  private:
    WallClock clock_;
    std::unique_ptr<RealTimeRenderer> renderer_;
    std::unique_ptr<AudioOutput> output_;  // stopped before the renderer goes
    Speaker speaker_;
};

}  // namespace tonebank::playback
