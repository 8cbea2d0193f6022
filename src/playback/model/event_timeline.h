// The speaker's event stream put together from its publications, for rendering after the fact.
#pragma once

#include <vector>

#include "playback/model/speaker_event.h"

namespace tonebank::playback {

class EventTimeline : public EventSink {
  public:
    void publish(Clocks from, std::span<const SpeakerEvent> events) override;

    // Every event that happened or will happen, in time order.
    const std::vector<SpeakerEvent>& events() const { return events_; }

  private:
    std::vector<SpeakerEvent> events_;
};

// Forwards every publication to two sinks.
class TeeSink : public EventSink {
  public:
    TeeSink(EventSink& first, EventSink& second) : first_(first), second_(second) {}
    void publish(Clocks from, std::span<const SpeakerEvent> events) override {
        first_.publish(from, events);
        second_.publish(from, events);
    }
    void aboutToStart() override {
        first_.aboutToStart();
        second_.aboutToStart();
    }

  private:
    EventSink& first_;
    EventSink& second_;
};

}  // namespace tonebank::playback
