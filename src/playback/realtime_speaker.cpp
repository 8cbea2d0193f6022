#include "playback/realtime_speaker.h"

#include "playback/sdl_output.h"
#include "playback/silent_output.h"

namespace tonebank::playback {

namespace {

std::unique_ptr<RealTimeRenderer> rendererFor(const AudioOutput& output) {
    if (!output.audible()) return nullptr;
    return std::make_unique<RealTimeRenderer>(output.format());
}

}  // namespace

RealTimeSpeaker::RealTimeSpeaker(std::unique_ptr<AudioOutput> output)
    : renderer_(rendererFor(*output)),
      output_(std::move(output)),
      speaker_(clock_, renderer_.get()) {
    if (renderer_) output_->start(*renderer_, clock_);
}

RealTimeSpeaker::~RealTimeSpeaker() {
    output_->stop();
}

std::unique_ptr<RealTimeSpeaker> RealTimeSpeaker::open() {
    std::unique_ptr<AudioOutput> output = openSdlOutput();
    if (!output) output = std::make_unique<SilentOutput>();
    return std::make_unique<RealTimeSpeaker>(std::move(output));
}

}  // namespace tonebank::playback
