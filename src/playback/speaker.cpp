#include "playback/speaker.h"

namespace tonebank::playback {

Speaker::Speaker()
    : ownClock_(std::make_unique<VirtualClock>()), clock_(ownClock_.get()), sink_(nullptr) {}

Speaker::Speaker(Clock& clock, EventSink* sink) : clock_(&clock), sink_(sink) {}

void Speaker::advance() {
    model_.advanceTo(clock_->now());
    // What the timer did meanwhile was part of the last publication already.
    model_.clearEvents();
}

template <typename Condition>
void Speaker::waitWhile(Condition condition) {
    advance();
    while (condition()) {
        clock_->sleepUntil(model_.nextChangeTime());
        advance();
    }
}

void Speaker::publish() {
    if (sink_ == nullptr) {
        model_.clearEvents();
        return;
    }
    // The call's own events, then what the timer will do if nothing else is called: the
    // renderer can play ahead of the program without waiting for it. The future is run on a
    // copy kept from call to call, whose storage is reused: this runs right after a wake-up,
    // where every allocation is time added to a word.
    published_ = model_.events();
    const auto& future = model_.projectOn(future_);
    published_.insert(published_.end(), future.begin(), future.end());
    model_.clearEvents();
    sink_->publish(model_.now(), published_);
}

void Speaker::beginBackground() {
    advance();
    model_.setBackground(true);
}

void Speaker::endBackground() {
    advance();
    model_.setBackground(false);
    waitWhile([this] { return model_.busy(); });
}

void Speaker::queueRest(float ticks) {
    const RestRequest request = restRequest(ticks);
    advance();
    switch (request.kind) {
        case RestRequest::Kind::nothing:
            return;
        case RestRequest::Kind::stop:
            model_.stop();
            publish();
            return;
        case RestRequest::Kind::queue:
            break;
    }
    if (!model_.background()) waitWhile([this] { return model_.busy(); });
    waitWhile([this] { return !model_.hasRoom(); });
    if (!model_.active() && sink_ != nullptr) {
        sink_->aboutToStart();
        advance();
    }
    model_.enqueue(request.steps);
    publish();
}

void Speaker::setDivisor(std::uint16_t divisor) {
    advance();
    model_.setDivisor(divisor);
    publish();
}

int Speaker::queuedCount() {
    advance();
    return model_.queuedCount();
}

void Speaker::sleepUntilNextBegin() {
    advance();
    if (model_.queuedCount() == 0) return;
    clock_->sleepUntil(model_.currentItemEnd());
    advance();
}

}  // namespace tonebank::playback
