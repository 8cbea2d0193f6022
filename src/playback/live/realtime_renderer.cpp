#include "playback/live/realtime_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonebank::playback {

namespace {

// Room for a device that asks a little early or in bursts, and for a program that a busy
// machine wakes late: what this leaves is heard a little later after a key, and the program
// may wake that much later without moving anything.
constexpr Clocks kLateCallbackMargin = 15 * kInputClockHz / 1000;  // 15 ms

}  // namespace

void RealTimeRenderer::Pending::popFront() {
    head_ = (head_ + 1) % kCapacity;
    --size_;
}

bool RealTimeRenderer::Pending::pushBack(const SpeakerEvent& event) {
    if (size_ == kCapacity) return false;
    items_[(head_ + size_) % kCapacity] = event;
    ++size_;
    return true;
}

void RealTimeRenderer::Pending::dropAfter(Clocks time) {
    while (size_ > 0 && items_[(head_ + size_ - 1) % kCapacity].time > time) --size_;
}

RealTimeRenderer::RealTimeRenderer(AudioFormat format, SynthOptions options)
    : synth_(format.rateHz, options),
      latency_(2 * static_cast<Clocks>(format.bufferFrames) * kInputClockHz / format.rateHz +
               kGuardClocks + kLateCallbackMargin),
      bufferFrames_(format.bufferFrames) {}

Clocks RealTimeRenderer::toleratedLatenessClocks() const {
    return latency_ - static_cast<Clocks>(bufferFrames_) * kInputClockHz / synth_.rateHz() -
           kGuardClocks;
}

double RealTimeRenderer::framesOf(Clocks clocks) const {
    return static_cast<double>(clocks) * synth_.rateHz() / static_cast<double>(kInputClockHz);
}

void RealTimeRenderer::publish(Clocks from, std::span<const SpeakerEvent> events) {
    if (!ring_.push(from, events)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    published_.fetch_add(1, std::memory_order_release);
}

Clocks RealTimeRenderer::renderedUntil() const noexcept {
    // What the audio thread has not taken yet may be due before anything it has rendered.
    const std::uint64_t published = published_.load(std::memory_order_acquire);
    if (taken_.load(std::memory_order_acquire) < published) {
        return std::numeric_limits<Clocks>::min();
    }
    return renderedUntil_.load(std::memory_order_relaxed);
}

void RealTimeRenderer::storePosition(Clocks now, std::int64_t frame, int frames) noexcept {
    const std::uint32_t sequence = positionSequence_.load(std::memory_order_relaxed);
    positionSequence_.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    // A buffer lasts as long as the device took since its last request, when that is shorter
    // than the nominal length: a device that runs fast sets the pace, and one that comes in
    // bursts or runs slow is taken to be no slower than nominal, which only lets the program
    // run a little further ahead (at most a buffer). The first request after a pause, whose
    // pace is not known yet, is taken as short.
    const Clocks nominal = static_cast<Clocks>(frames) * kInputClockHz / synth_.rateHz();
    const bool paced = lastRequest_ >= 0 && now - lastRequest_ < 2 * nominal;
    const Clocks seen = paced ? std::max<Clocks>(now - lastRequest_, 1) : nominal / 4;
    lastRequest_ = now;
    requestedAt_.store(now, std::memory_order_relaxed);
    requestClocks_.store(std::min(nominal, seen), std::memory_order_relaxed);
    requestFrame_.store(frame, std::memory_order_relaxed);
    requestFrames_.store(frames, std::memory_order_relaxed);
    tied_.store(anchored_, std::memory_order_relaxed);
    originClock_.store(synth_.originClock(), std::memory_order_relaxed);
    originFrame_.store(synth_.originFrame(), std::memory_order_relaxed);
    positionSequence_.store(sequence + 2, std::memory_order_release);
}

DevicePosition RealTimeRenderer::devicePosition() const noexcept {
    for (;;) {
        const std::uint32_t before = positionSequence_.load(std::memory_order_acquire);
        DevicePosition p;
        p.requestedAt = requestedAt_.load(std::memory_order_relaxed);
        p.frame = requestFrame_.load(std::memory_order_relaxed);
        p.frames = requestFrames_.load(std::memory_order_relaxed);
        p.bufferClocks = requestClocks_.load(std::memory_order_relaxed);
        p.tied = tied_.load(std::memory_order_relaxed);
        p.originClock = originClock_.load(std::memory_order_relaxed);
        p.originFrame = originFrame_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1U) == 0 && positionSequence_.load(std::memory_order_relaxed) == before) {
            return p;
        }
    }
}

std::optional<Clocks> RealTimeRenderer::modelNow(Clocks wallNow) const noexcept {
    const DevicePosition p = devicePosition();
    if (!p.tied) return std::nullopt;
    const double since = std::clamp(static_cast<double>(wallNow - p.requestedAt) /
                                        static_cast<double>(p.bufferClocks) * p.frames,
                                    0.0, static_cast<double>(p.frames));
    const double frame = static_cast<double>(p.frame) + since + framesOf(latency_);
    return p.originClock +
           static_cast<Clocks>(std::floor((frame - p.originFrame) *
                                          static_cast<double>(kInputClockHz) / synth_.rateHz()));
}

std::optional<Clocks> RealTimeRenderer::wallMomentOf(Clocks time, Clocks wallNow) const noexcept {
    const DevicePosition p = devicePosition();
    if (!p.tied) return std::nullopt;
    const double frameOfTime = p.originFrame + framesOf(time - p.originClock) - framesOf(latency_);
    // The estimate goes no further than one buffer past the last request.
    const double ahead =
        std::min(frameOfTime - static_cast<double>(p.frame), static_cast<double>(p.frames));
    const Clocks at =
        p.requestedAt +
        static_cast<Clocks>(std::ceil(ahead * static_cast<double>(p.bufferClocks) / p.frames));
    return std::max(at, wallNow);
}

void RealTimeRenderer::take(const EventRing::Slot& slot) {
    if (slot.publicationMark) {
        pending_.dropAfter(slot.event.time);
        // The switch-off rendered was the future as published then; the program's speaker has
        // gone on since.
        if (mapped_ && !anchored_ && slot.event.time < lastOff_) offTakenBack_ = true;
    } else if (!pending_.pushBack(slot.event)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
    }
}

void RealTimeRenderer::anchor(Clocks onTime, Clocks now) {
    const double position = static_cast<double>(synth_.position());
    // The model's present falls on the frame one latency ahead of the device, so that a start
    // stamped a moment ago is due a latency less that moment from now; a model that runs ahead
    // of the wall clock (the device ran fast in the last sound) starts no later than a latency.
    const double ahead = std::clamp(framesOf(onTime + latency_ - now), 0.0, framesOf(latency_));
    double frame = position + ahead;
    if (mapped_) {
        // However late the device asks, the sound before is heard to the end of its ringing
        // before this one's first edge begins, or keeps the model's distance to this one if that
        // is shorter: the lag is made up in the silence after it.
        const double rungOut = std::ceil(synth_.frameOf(lastOff_)) +
                               synth_.rateHz() * kSettleMs / 1000 + SpeakerSynth::kDelayFrames;
        frame = std::max(frame, std::min(synth_.frameOf(onTime), rungOut));
    }
    // A whole frame, so that the output is the offline rendering moved by whole frames.
    synth_.mapClock(onTime, std::ceil(frame));
    anchored_ = true;
    mapped_ = true;
    offTakenBack_ = false;
}

void RealTimeRenderer::resume(Clocks time) {
    // The speaker never went off: it is on again from `time`, put on a frame still to come. Its
    // tone is the rest's, so nothing is heard until the next load.
    const double at = synth_.frameOf(time);
    const auto position = static_cast<double>(synth_.position());
    if (at < position) shiftLater(position - at);
    anchored_ = true;
    offTakenBack_ = false;
    synth_.apply({time, EventKind::speakerOn, 0});
}

void RealTimeRenderer::shiftLater(double lateFrames) {
    const auto frames = static_cast<std::int64_t>(std::ceil(lateFrames));
    synth_.delayTimeline(frames);
    shifts_.fetch_add(1, std::memory_order_relaxed);
    shiftedFrames_.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
}

void RealTimeRenderer::render(float* out, int frames, Clocks now) noexcept {
    // Every publication counted here is in the ring by now.
    const std::uint64_t published = published_.load(std::memory_order_acquire);
    ring_.drain([this](const EventRing::Slot& slot) { take(slot); });
    const std::int64_t first = synth_.position();
    fill(out, frames, now);
    // Output frame n shows the timeline at n - kDelayFrames; the last frame rendered shows
    // everything before the first moment on or after its own.
    const auto shown = static_cast<double>(synth_.position() - 1 - SpeakerSynth::kDelayFrames);
    renderedUntil_.store(mapped_ ? synth_.clockAt(shown) + latency_ : kEverything,
                         std::memory_order_relaxed);
    storePosition(now, first, frames);
    taken_.store(published, std::memory_order_release);
}

void RealTimeRenderer::fill(float* out, int frames, Clocks now) {
    int done = 0;
    while (done < frames) {
        const std::int64_t position = synth_.position();
        if (!anchored_ && !pending_.empty()) {
            const SpeakerEvent& first = pending_.front();
            if (first.kind == EventKind::speakerOn) {
                anchor(first.time, now);
            } else if (offTakenBack_) {
                resume(first.time);
            } else {
                // A divisor loaded while the speaker is idle: nothing to hear, keep the state.
                synth_.apply(first);
                pending_.popFront();
                continue;
            }
        }
        // At most a synthesiser block at a time: an event is applied before the frames ahead
        // of it are rendered, and the synthesiser only looks that far ahead.
        std::int64_t end = position + std::min(frames - done, BlepSynth::kMaxBlock);
        while (anchored_ && !pending_.empty()) {
            const SpeakerEvent event = pending_.front();
            double at = synth_.frameOf(event.time);
            if (at < static_cast<double>(position)) {
                // Its frame has been rendered: the program woke later than the latency allows.
                shiftLater(static_cast<double>(position) - at);
                at = synth_.frameOf(event.time);
            }
            if (at >= static_cast<double>(end)) break;
            synth_.apply(event);
            pending_.popFront();
            if (event.kind == EventKind::speakerOff) {
                // Render up to here; a later start maps itself afresh.
                anchored_ = false;
                lastOff_ = event.time;
                end = std::clamp(static_cast<std::int64_t>(std::ceil(at)), position, end);
            }
        }
        synth_.render(out + done, static_cast<int>(end - position));
        done += static_cast<int>(end - position);
    }
}

}  // namespace tonebank::playback
