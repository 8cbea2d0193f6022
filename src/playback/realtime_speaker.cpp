#include "playback/realtime_speaker.h"

#include "playback/sdl_output.h"
#include "playback/silent_output.h"

namespace tonebank::playback {

namespace {

std::unique_ptr<RealTimeRenderer> rendererFor(const AudioOutput& output) {
    if (!output.audible()) return nullptr;
    return std::make_unique<RealTimeRenderer>(output.format());
}

Clocks pauseDelayOf(const RealTimeRenderer* renderer) {
    if (renderer == nullptr) return 0;
    return renderer->latencyClocks() +
           static_cast<Clocks>(RealTimeSpeaker::kSettleMs) * kInputClockHz / 1000;
}

}  // namespace

RealTimeSpeaker::RealTimeSpeaker(std::unique_ptr<AudioOutput> output)
    : RealTimeSpeaker(std::move(output), nullptr) {}

RealTimeSpeaker::RealTimeSpeaker(std::unique_ptr<AudioOutput> output, Clock& clock)
    : RealTimeSpeaker(std::move(output), &clock) {}

RealTimeSpeaker::RealTimeSpeaker(std::unique_ptr<AudioOutput> output, Clock* clock)
    : ownClock_(clock == nullptr ? std::make_unique<WallClock>() : nullptr),
      clock_(clock == nullptr ? *ownClock_ : *clock),
      renderer_(rendererFor(*output)),
      output_(std::move(output)),
      pauseDelay_(pauseDelayOf(renderer_.get())),
      speaker_(clock_, renderer_ ? this : nullptr) {
    if (!renderer_) return;
    output_->start(*renderer_, clock_);
    // Idle from the start: the device sleeps until the first sound.
    output_->pauseAt(clock_.now());
}

RealTimeSpeaker::~RealTimeSpeaker() {
    output_->stop();
}

void RealTimeSpeaker::publish(Clocks from, std::span<const SpeakerEvent> events) {
    // Nothing renders while the device is gone; what it would be given meanwhile would only
    // play late, ahead of the next sound, once it is back.
    if (!deviceBack_) return;
    renderer_->publish(from, events);
    // A publication runs to the speaker going idle, if it is active at all; a divisor loaded
    // while idle leaves the pause where it was.
    if (!events.empty() && events.back().kind == EventKind::speakerOff) {
        output_->pauseAt(events.back().time + pauseDelay_);
    }
}

void RealTimeSpeaker::aboutToStart() {
    deviceBack_ = output_->resume();
    if (!deviceBack_) deviceLost_ = true;
}

std::unique_ptr<RealTimeSpeaker> RealTimeSpeaker::open() {
    std::string whyNot;
    std::unique_ptr<AudioOutput> output = openSdlOutput({}, &whyNot);
    if (output) return std::make_unique<RealTimeSpeaker>(std::move(output));
    auto speaker = std::make_unique<RealTimeSpeaker>(std::make_unique<SilentOutput>());
    speaker->noDeviceReason_ = whyNot.empty() ? "no reason given" : whyNot;
    return speaker;
}

std::string RealTimeSpeaker::silenceReason() const {
    if (!noDeviceReason_.empty())
        return "no audio device could be opened (" + noDeviceReason_ + ")";
    if (!deviceLost_) return {};
    const std::string why = output_->failure();
    return "the audio device could not be opened again" + (why.empty() ? "" : " (" + why + ")");
}

}  // namespace tonebank::playback
