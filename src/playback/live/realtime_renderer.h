// The real-time renderer: receives the speaker's publications from the program's thread and
// renders them on the audio thread, where the device's consumption of frames is the clock.
//
// When the speaker goes active, its model time is tied once to a frame of the output, `latency`
// ahead of the frame the device takes at that moment: from then on every event lands on the frame
// its model time maps to, so what is heard is the offline rendering moved by whole frames,
// whatever the device's buffer size and whatever its clock does against the wall's. The program
// waits on the device's position (DevicePosition, estimated from the last request and the wall
// clock since) and so stays a latency ahead of what is rendered: a program that wakes late, but
// within that, changes nothing. An event that comes later than that (its frame already rendered)
// moves the rest of the sound later by whole frames, and a switch-off that the program takes back
// so (it was only the future as published) is resumed from: the speaker stays silent meanwhile,
// as a rest is, and no word loses any of its length. Such shifts are counted.
//
// Between sounds the renderer keeps the previous sound's ringing: a sound that is due while the
// one before it still rings starts where the model's timing puts it, or once the ringing is over.
// What has been rendered is published, so that the output pauses only once the ringing is out.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "playback/device/audio_output.h"
#include "playback/live/event_ring.h"
#include "playback/model/speaker_event.h"
#include "playback/synthesis/speaker_synth.h"

namespace tonebank::playback {

// Where the device stood at its last request, as the audio thread saw it: the wall-clock moment
// of the request, the first frame it took, and how model time maps onto frames while a sound is
// tied to them.
struct DevicePosition {
    Clocks requestedAt = 0;   // wall clock
    std::int64_t frame = 0;   // the first frame of that request
    int frames = 0;           // how many it took
    Clocks bufferClocks = 0;  // how long a buffer takes on the device, as far as seen
    bool tied = false;        // a sound is playing on the device's frames
    Clocks originClock = 0;   // model time `originClock` falls on frame `originFrame`
    double originFrame = 0.0;
};

class RealTimeRenderer : public EventSink, public AudioSource {
  public:
    // The program publishes well within this of making a call.
    static constexpr Clocks kGuardClocks = kInputClockHz / 1000;  // 1 ms
    // After the speaker goes idle the filters still ring; the high-pass (time constant 8 ms)
    // takes this long to bring a full step below -120 dB.
    static constexpr int kSettleMs = 100;

    explicit RealTimeRenderer(AudioFormat format, SynthOptions options = {});

    // How far the model runs ahead of what the device takes: two device buffers, the guard and a
    // margin for a device that asks a little early or in bursts.
    Clocks latencyClocks() const { return latency_; }
    // How late the program may wake (after the moment it waited for) without moving anything:
    // the latency less the buffer the device takes at a time and the guard. 25.7 ms for 512
    // frames at 48 kHz.
    Clocks toleratedLatenessClocks() const;

    // Program's thread: queues the publication for the audio thread; never waits. A publication
    // that does not fit (the audio thread has stalled for seconds) is dropped and counted.
    void publish(Clocks from, std::span<const SpeakerEvent> events) override;

    // Audio thread. `now` is the wall clock.
    void render(float* out, int frames, Clocks now) noexcept override;
    // Any thread: one latency after the model moment the last frame rendered shows, as long as
    // every publication has been taken; kEverything before the first sound.
    Clocks renderedUntil() const noexcept override;

    // Any thread: the device's position at its last request.
    DevicePosition devicePosition() const noexcept;
    // The model's present while a sound is tied to the device's frames, at wall-clock moment
    // `wallNow`: the moment whose frame lies one latency beyond the frame the device is taking,
    // estimated from the last request and the wall clock since (never more than one buffer past
    // it, so that a device that stops asking stops the clock). Empty while no sound is tied.
    std::optional<Clocks> modelNow(Clocks wallNow) const noexcept;
    // The wall-clock moment, as far as it can be told now, at which modelNow() reaches `time`:
    // at most the moment the device's next request is due, after which it can be told better.
    // Empty while no sound is tied.
    std::optional<Clocks> wallMomentOf(Clocks time, Clocks wallNow) const noexcept;

    std::uint64_t droppedPublications() const { return dropped_.load(std::memory_order_relaxed); }
    // Times the rest of a sound was moved later because an event came after its frame.
    std::uint64_t shifts() const { return shifts_.load(std::memory_order_relaxed); }
    // The frames those moves added, in all.
    std::uint64_t shiftedFrames() const { return shiftedFrames_.load(std::memory_order_relaxed); }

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
    void resume(Clocks time);
    void shiftLater(double lateFrames);
    void fill(float* out, int frames, Clocks now);
    void storePosition(Clocks now, std::int64_t frame, int frames) noexcept;
    double framesOf(Clocks clocks) const;

    EventRing ring_;
    SpeakerSynth synth_;
    Pending pending_;
    Clocks latency_;
    int bufferFrames_;
    bool anchored_ = false;
    bool mapped_ = false;        // a sound has been anchored: the mapping says where frames stand
    Clocks lastOff_ = 0;         // when the last sound was switched off, once mapped
    bool offTakenBack_ = false;  // a publication has replaced that switch-off with more sound
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> shifts_{0};
    std::atomic<std::uint64_t> shiftedFrames_{0};
    // Publications pushed by the program's thread, and how many of them the audio thread had
    // taken when it last stored renderedUntil_.
    std::atomic<std::uint64_t> published_{0};
    std::atomic<std::uint64_t> taken_{0};
    std::atomic<Clocks> renderedUntil_{kEverything};

    // The device position, written by the audio thread under a sequence count (odd while it
    // writes) and read by any thread without a lock: the writer never waits.
    std::atomic<std::uint32_t> positionSequence_{0};
    std::atomic<Clocks> requestedAt_{0};
    std::atomic<Clocks> requestClocks_{0};
    Clocks lastRequest_ = -1;  // audio thread's own
    std::atomic<std::int64_t> requestFrame_{0};
    std::atomic<int> requestFrames_{0};
    std::atomic<bool> tied_{false};
    std::atomic<Clocks> originClock_{0};
    std::atomic<double> originFrame_{0.0};
};

}  // namespace tonebank::playback
