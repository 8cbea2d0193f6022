/*
 * Keeps one time-ordered list by dropping the superseded future after `from` before appending each
 * publication.
 */
#include "playback/model/event_timeline.h"

namespace tonebank::playback {

void EventTimeline::publish(Clocks from, std::span<const SpeakerEvent> events) {
    while (!events_.empty() && events_.back().time > from) events_.pop_back();
    events_.insert(events_.end(), events.begin(), events.end());
}

}  // namespace tonebank::playback
