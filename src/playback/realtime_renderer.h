// The real-time renderer: receives the speaker's publications from the program's thread and
// renders them on the audio thread a fixed latency behind the model clock.
//
// When the speaker goes active, its start is mapped once onto the device's frames, `latency`
// after the moment the device asks: from then on every event lands on the frame its model time
// maps to, so each word lasts exactly its timer steps whatever the device's buffer size. The
// speaker publishes what its timer will do ahead of time, so the renderer only ever waits for
// the program's own calls; it never renders a moment later than the wall clock less a guard,
// and pads with silence (pushing the mapping back) if the device asks faster than real time.
//
// An audio thread that runs late (a loaded machine, a blocked write) catches up in the silence
// between sounds, never in a sound's ringing: a sound that is due while the one before it still
// rings starts where the model's timing puts it. What has been rendered is published, so that
// the output pauses only once the ringing is out.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "playback/audio_output.h"
#include "playback/event_ring.h"
#include "playback/speaker_event.h"
#include "playback/speaker_synth.h"

namespace tonebank::playback {

class RealTimeRenderer : public EventSink, public AudioSource {
  public:
    // The program publishes well within this of making a call.
    static constexpr Clocks kGuardClocks = kInputClockHz / 1000;  // 1 ms
    // After the speaker goes idle the filters still ring; the high-pass (time constant 8 ms)
    // takes this long to bring a full step below -120 dB.
    static constexpr int kSettleMs = 100;

    explicit RealTimeRenderer(AudioFormat format, SynthOptions options = {});

    // How far the rendering runs behind the model clock: two device buffers, the guard and a
    // margin for a late callback.
    Clocks latencyClocks() const { return latency_; }

    // Program's thread: queues the publication for the audio thread; never waits. A publication
    // that does not fit (the audio thread has stalled for seconds) is dropped and counted.
    void publish(Clocks from, std::span<const SpeakerEvent> events) override;

    // Audio thread.
    void render(float* out, int frames, Clocks now) noexcept override;
    // Any thread: one latency after the model moment the last frame rendered shows, as long as
    // every publication has been taken; kEverything before the first sound.
    Clocks renderedUntil() const noexcept override;

    std::uint64_t droppedPublications() const { return dropped_.load(std::memory_order_relaxed); }
    // Frames padded with silence because the device asked ahead of the clock.
    std::uint64_t starvedFrames() const { return starved_.load(std::memory_order_relaxed); }

  private:
    // The events received and not yet rendered, in time order; fixed storage.
    class Pending {
      public:
        static constexpr int kCapacity = 1024;
        bool empty() const { return size_ == 0; }
        const SpeakerEvent& front() const { return items_[head_]; }
        void popFront();
        bool pushBack(const SpeakerEvent& event);
        // Forgets every event later than `time`.
        void dropAfter(Clocks time);

      private:
        std::array<SpeakerEvent, kCapacity> items_{};
        int head_ = 0;
        int size_ = 0;
    };

    void take(const EventRing::Slot& slot);
    void anchor(Clocks onTime, Clocks now);
    void fill(float* out, int frames, Clocks now);

    EventRing ring_;
    SpeakerSynth synth_;
    Pending pending_;
    Clocks latency_;
    bool anchored_ = false;
    bool mapped_ = false;  // a sound has been anchored: the mapping says where frames stand
    Clocks lastOff_ = 0;   // when the last sound was switched off, once mapped
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> starved_{0};
    // Publications pushed by the program's thread, and how many of them the audio thread had
    // taken when it last stored renderedUntil_.
    std::atomic<std::uint64_t> published_{0};
    std::atomic<std::uint64_t> taken_{0};
    std::atomic<Clocks> renderedUntil_{kEverything};
};

}  // namespace tonebank::playback
