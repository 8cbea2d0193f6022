#include "playback/realtime_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonebank::playback {

namespace {

// Room for a device that asks a little early or in bursts.
constexpr Clocks kLateCallbackMargin = 5 * kInputClockHz / 1000;  // 5 ms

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
               kGuardClocks + kLateCallbackMargin) {}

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

void RealTimeRenderer::take(const EventRing::Slot& slot) {
    if (slot.publicationMark) {
        pending_.dropAfter(slot.event.time);
    } else if (!pending_.pushBack(slot.event)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
    }
}

void RealTimeRenderer::anchor(Clocks onTime, Clocks now) {
    const double position = static_cast<double>(synth_.position());
    const double ahead = static_cast<double>((onTime + latency_ - now) * synth_.rateHz()) /
                         static_cast<double>(kInputClockHz);
    double frame = position + std::max(ahead, 0.0);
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
}

void RealTimeRenderer::render(float* out, int frames, Clocks now) noexcept {
    // Every publication counted here is in the ring by now.
    const std::uint64_t published = published_.load(std::memory_order_acquire);
    ring_.drain([this](const EventRing::Slot& slot) { take(slot); });
    fill(out, frames, now);
    // Output frame n shows the timeline at n - kDelayFrames; the last frame rendered shows
    // everything before the first moment on or after its own.
    const auto shown = static_cast<double>(synth_.position() - 1 - SpeakerSynth::kDelayFrames);
    renderedUntil_.store(mapped_ ? synth_.clockAt(shown) + latency_ : kEverything,
                         std::memory_order_relaxed);
    taken_.store(published, std::memory_order_release);
}

void RealTimeRenderer::fill(float* out, int frames, Clocks now) {
    const Clocks horizon = now - kGuardClocks;
    int done = 0;
    while (done < frames) {
        const std::int64_t position = synth_.position();
        if (!anchored_ && !pending_.empty()) {
            const SpeakerEvent& first = pending_.front();
            if (first.kind == EventKind::speakerOn) {
                anchor(first.time, now);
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
        if (anchored_) {
            const auto limit = static_cast<std::int64_t>(std::floor(synth_.frameOf(horizon)));
            if (limit <= position) {
                std::fill(out + done, out + frames, 0.0f);
                starved_.fetch_add(static_cast<std::uint64_t>(frames - done),
                                   std::memory_order_relaxed);
                return;
            }
            end = std::min(end, limit);
        }
        while (anchored_ && !pending_.empty()) {
            const SpeakerEvent event = pending_.front();
            const double at = synth_.frameOf(event.time);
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
