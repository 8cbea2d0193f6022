// A single-producer, single-consumer ring of speaker events between the program's thread and the
// audio thread: fixed storage, no locks, no allocation after construction.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <span>

#include "playback/model/speaker_event.h"

namespace tonebank::playback {

class EventRing {
  public:
    static constexpr std::size_t kCapacity = 4096;  // a power of two

    // One slot: an event, or the mark that starts a publication from `event.time`.
    struct Slot {
        SpeakerEvent event;
        bool publicationMark = false;
    };

    // Producer: the mark and the events, all or nothing; false when they do not fit.
    bool push(Clocks from, std::span<const SpeakerEvent> events);

    // Consumer: hands every slot written so far to `take`, oldest first.
    template <typename Take>
    void drain(Take take) {
        const std::size_t head = head_.load(std::memory_order_acquire);
        std::size_t tail = tail_.load(std::memory_order_relaxed);
        for (; tail != head; ++tail) take(slots_[tail & (kCapacity - 1)]);
        tail_.store(tail, std::memory_order_release);
    }

  private:
    std::array<Slot, kCapacity> slots_{};
    alignas(64) std::atomic<std::size_t> head_{0};  // written by the producer
    alignas(64) std::atomic<std::size_t> tail_{0};  // written by the consumer
};

inline bool EventRing::push(Clocks from, std::span<const SpeakerEvent> events) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    if (kCapacity - (head - tail) < events.size() + 1) return false;
    std::size_t at = head;
    slots_[at++ & (kCapacity - 1)] = {{from, EventKind::speakerOff, 0}, true};
    for (const SpeakerEvent& event : events) slots_[at++ & (kCapacity - 1)] = {event, false};
    head_.store(at, std::memory_order_release);
    return true;
}

}  // namespace tonebank::playback
