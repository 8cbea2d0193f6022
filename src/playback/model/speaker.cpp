#include "playback/model/speaker.h"

namespace tonebank::playback {

Speaker::Speaker()
    : ownClock_(std::make_unique<VirtualClock>()), clock_(ownClock_.get()), sink_(nullptr) {}

Speaker::Speaker(Clock& clock, EventSink* sink) : clock_(&clock), sink_(sink) {}

bool Speaker::playing() const {
    return model_.background() && model_.active();
}

void Speaker::advance() {
    // A playing sound's calls react to the speaker's own changes and take the moment of the
    // change they follow, however late the thread woke for it: a wait has brought the model
    // there. Everything else (a new sound, a call in foreground mode) takes the present.
    if (!playing()) advanceTo(clock_->now());
}

void Speaker::advanceTo(Clocks time) {
    model_.advanceTo(time);
    // What the timer did meanwhile was part of the last publication already.
    model_.clearEvents();
}

void Speaker::reach(Clocks time) {
    if (playing()) {
        advanceTo(time);
    } else {
        advance();
    }
}

template <typename Condition>
void Speaker::waitWhile(Condition condition) {
    advance();
    while (condition()) {
        const Clocks change = model_.nextChangeTime();
        clock_->sleepUntil(change);
        reach(change);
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
    // The wait is the sound's last: it ends on the model's moment, as every wait of the sound
    // did, and foreground mode (the present moment) follows it.
    waitWhile([this] { return model_.busy(); });
    model_.setBackground(false);
}

void Speaker::queueRest(float ticks) {
    const RestRequest request = restRequest(ticks);
    advance();
    switch (request.kind) {
        case RestRequest::Kind::nothing:
            return;
        case RestRequest::Kind::stop:
            // A stop comes from outside the sound: it takes the present moment.
            advanceTo(clock_->now());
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
    // While a sound plays, a poll that finds the next item's moment come sees it begin then.
    if (playing() && model_.queuedCount() > 0) {
        const Clocks begin = model_.currentItemEnd();
        if (clock_->now() >= begin) advanceTo(begin);
    }
    return model_.queuedCount();
}

void Speaker::sleepUntilNextBegin() {
    advance();
    if (model_.queuedCount() == 0) return;
    const Clocks begin = model_.currentItemEnd();
    clock_->sleepUntil(begin);
    reach(begin);
}

}  // namespace tonebank::playback
