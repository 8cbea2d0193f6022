#include "playback/live/realtime_speaker.h"

#include <algorithm>
#include <vector>

#include "playback/device/sdl_output.h"
#include "playback/device/silent_output.h"

namespace tonebank::playback {

namespace {

std::unique_ptr<RealTimeRenderer> rendererFor(const AudioOutput& output, SynthOptions options) {
    if (!output.audible()) return nullptr;
    return std::make_unique<RealTimeRenderer>(output.format(), options);
}

Clocks pauseDelayOf(const RealTimeRenderer* renderer) {
    if (renderer == nullptr) return 0;
    return renderer->latencyClocks() +
           static_cast<Clocks>(RealTimeSpeaker::kSettleMs) * kInputClockHz / 1000;
}

}  // namespace

RealTimeSpeaker::RealTimeSpeaker(std::unique_ptr<AudioOutput> output)
    : RealTimeSpeaker(std::move(output), nullptr, {}) {}

RealTimeSpeaker::RealTimeSpeaker(std::unique_ptr<AudioOutput> output, Clock& clock,
                                 SynthOptions options)
    : RealTimeSpeaker(std::move(output), &clock, options) {}

RealTimeSpeaker::RealTimeSpeaker(std::unique_ptr<AudioOutput> output, Clock* clock,
                                 SynthOptions options)
    : ownClock_(clock == nullptr ? std::make_unique<WallClock>() : nullptr),
      clock_(clock == nullptr ? *ownClock_ : *clock),
      renderer_(rendererFor(*output, options)),
      deviceClock_(renderer_ ? std::make_unique<DeviceClock>(*renderer_, clock_) : nullptr),
      output_(std::move(output)),
      pauseDelay_(pauseDelayOf(renderer_.get())),
      speaker_(speakerClock(), renderer_ ? this : nullptr) {
    if (!renderer_) return;
    output_->start(*renderer_, clock_);
    // Idle from the start: the device sleeps until the first sound.
    output_->pauseAt(clock_.now());
}

RealTimeSpeaker::~RealTimeSpeaker() {
    output_->stop();
}

Clock& RealTimeSpeaker::speakerClock() {
    if (deviceClock_) return *deviceClock_;
    return clock_;
}

void RealTimeSpeaker::letOut() {
    if (!renderer_ || !deviceBack_ || !pauseDue_) return;
    // The pause falls where everything has been rendered; the device then still holds what it
    // was given last, at most the latency. A device that stops asking is not waited for long.
    const Clocks limit = clock_.now() + pauseDelay_ + kInputClockHz / 2;
    constexpr Clocks kNap = kInputClockHz / 1000;
    while (renderer_->renderedUntil() < *pauseDue_ && clock_.now() < limit) {
        clock_.sleepUntil(clock_.now() + kNap);
    }
    clock_.sleepUntil(clock_.now() + renderer_->latencyClocks());
    pauseDue_.reset();
}

void RealTimeSpeaker::publish(Clocks from, std::span<const SpeakerEvent> events) {
    // Nothing renders while the device is gone; what it would be given meanwhile would only
    // play late, ahead of the next sound, once it is back.
    if (pauseDue_ && from < *pauseDue_ - pauseDelay_ && renderer_->renderedUntil() >= *pauseDue_) {
        // The program took so long that the switch-off it had published was rendered, and the
        // output may have paused after it; but the speaker went on. Bring the device back for
        // the rest of the sound.
        aboutToStart();
    }
    if (!deviceBack_) return;
    renderer_->publish(from, events);
    // A publication runs to the speaker going idle, if it is active at all; a divisor loaded
    // while idle leaves the pause where it was.
    if (!events.empty() && events.back().kind == EventKind::speakerOff) {
        pauseAt(events.back().time + pauseDelay_);
    }
}

void RealTimeSpeaker::pauseAt(Clocks time) {
    pauseDue_ = time;
    output_->pauseAt(time);
}

void RealTimeSpeaker::aboutToStart() {
    deviceBack_ = output_->resume();
    if (!deviceBack_) deviceLost_ = true;
}

bool RealTimeSpeaker::playEvents(std::span<const SpeakerEvent> events,
                                 const std::function<bool()>& tick) {
    if (events.empty()) return true;
    // Published this far ahead of the clock: well beyond the renderer's latency, and at most a
    // few hundred events at a time.
    constexpr Clocks kLead = kInputClockHz / 5;      // 200 ms
    constexpr Clocks kTickClocks = 4 * kStepClocks;  // one word
    if (renderer_) aboutToStart();
    // The device's clock once the sound is tied to it, as the speaker's own sounds run.
    Clock& clock = speakerClock();
    const Clocks start = clock.now();
    const Clocks end = start + events.back().time;
    std::vector<SpeakerEvent> batch;
    std::size_t next = 0;
    while (true) {
        const Clocks now = clock.now();
        batch.clear();
        const Clocks from = next < events.size() ? start + events[next].time : now;
        for (; next < events.size() && start + events[next].time <= now + kLead; ++next) {
            SpeakerEvent event = events[next];
            event.time += start;
            batch.push_back(event);
        }
        if (renderer_ && deviceBack_ && !batch.empty()) renderer_->publish(from, batch);
        if (now >= end) break;
        clock.sleepUntil(std::min(end, now + kTickClocks));
        if (tick && !tick()) {
            // Off now: what the renderer holds for later is dropped, and the latency is all
            // that still sounds.
            const Clocks cut = clock.now();
            const SpeakerEvent off{cut, EventKind::speakerOff, 0};
            if (renderer_ && deviceBack_) renderer_->publish(cut, std::span(&off, 1));
            if (renderer_) pauseAt(cut + pauseDelay_);
            return false;
        }
    }
    if (renderer_) pauseAt(end + pauseDelay_);
    return true;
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
