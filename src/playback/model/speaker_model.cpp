/*
 * Turns queued rests into time-stamped events: enqueue() on an idle model schedules the first
 * step, and advanceTo() carries out those due, counting down the current item, then taking the
 * next from the ring or going idle. Step changes carry the step's own time, so one late advance
 * records the same events as many small ones. Projection relies on this to run a copy ahead.
 */
#include "playback/model/speaker_model.h"

#include <algorithm>
#include <limits>

#include "base/fatal_error.h"
#include "base/round_half_even.h"

namespace tonebank::playback {

RestRequest restRequest(float ticks) {
    // Written so that NaN fails the test too.
    if (!(ticks >= 0.0f && ticks < 65536.0f)) throw FatalError(kIllegalFunctionCall, "queueRest");
    if (ticks == 0.0f) return {RestRequest::Kind::stop, 0};
    const float product = 22.0f * ticks;  // single precision, as the rest lengths are given
    const long m = std::min(static_cast<long>(roundHalfToEven(product)), 65535L);
    if (m == 0) return {RestRequest::Kind::nothing, 0};
    // The half is rounded down: 1 tick gives m = 22 and 33 steps, while m = 5 gives 7.
    const long steps = std::min(m + m / 2, 65535L);
    return {RestRequest::Kind::queue, static_cast<std::uint16_t>(steps)};
}

void SpeakerModel::advanceTo(Clocks time) {
    while (active_ && nextStep_ <= time) {
        if (remaining_ >= 2) {
            // Steps that only count down, up to the one that leaves a single step, pass in one go.
            const Clocks due = (time - nextStep_) / kStepClocks + 1;
            // With 5 steps left and 10 due, n is 4; the last one goes through step(), which must
            // begin the next item or switch off.
            const Clocks n = std::min<Clocks>(remaining_ - 1, due);
            remaining_ -= static_cast<int>(n);
            nextStep_ += n * kStepClocks;
            continue;
        }
        step(nextStep_);
        nextStep_ += kStepClocks;
    }
    now_ = std::max(now_, time);
}

void SpeakerModel::step(Clocks at) {
    if (remaining_ > 0) --remaining_;
    if (remaining_ > 0) return;
    if (waiting_ > 0) {
        beginNext(at);
    } else {
        active_ = false;
        record(at, EventKind::speakerOff);
    }
}

void SpeakerModel::beginNext(Clocks at) {
    remaining_ = queue_[head_];
    head_ = (head_ + 1) % kMaxWaiting;
    --waiting_;
    divisor_ = static_cast<std::uint16_t>(kRestDivisor);
    record(at, EventKind::restBegins, kRestDivisor);
}

void SpeakerModel::stop() {
    waiting_ = 0;
    remaining_ = 0;
    if (active_) {
        active_ = false;
        record(now_, EventKind::speakerOff);
    }
}

void SpeakerModel::enqueue(std::uint16_t steps) {
    queue_[(head_ + waiting_) % kMaxWaiting] = std::max<std::uint16_t>(steps, 1);
    ++waiting_;
    if (!active_) {
        active_ = true;
        // Nothing to count down, so the first step takes the item from the queue.
        remaining_ = 0;
        nextStep_ = now_ + kStartDelaySteps * kStepClocks;
        record(now_, EventKind::speakerOn);
    }
}

void SpeakerModel::setDivisor(std::uint16_t divisor) {
    divisor_ = divisor;
    record(now_, EventKind::divisorLoaded, effectiveDivisor(divisor));
}

Clocks SpeakerModel::currentItemEnd() const {
    return remaining_ == 0 ? nextStep_ : nextStep_ + (remaining_ - 1) * kStepClocks;
}

Clocks SpeakerModel::nextChangeTime() const {
    // With 5 steps left, the fourth step from now leaves 1, where busy() can turn false, one step
    // before the item ends.
    return nextStep_ + std::max(0, remaining_ - 2) * kStepClocks;
}

std::vector<SpeakerEvent> SpeakerModel::projection() const {
    SpeakerModel future;
    projectOn(future);
    return std::move(future.events_);
}

const std::vector<SpeakerEvent>& SpeakerModel::projectOn(SpeakerModel& future) const {
    future = *this;
    future.events_.clear();
    // The loop ends once the finite queue runs out; halving the limit leaves headroom in the time
    // arithmetic.
    future.advanceTo(std::numeric_limits<Clocks>::max() / 2);
    return future.events_;
}

void SpeakerModel::record(Clocks at, EventKind kind, std::uint32_t divisor) {
    events_.push_back({at, kind, divisor});
}

}  // namespace tonebank::playback
