// The speaker as the program runs it: the model on the audio device's clock while a sound plays
// and on the wall clock between sounds, rendered on the device; or silent on the wall clock, with
// the same timing, when there is no device. The device is paused while the speaker is idle, so
// waiting for a key costs no audio work.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "playback/device/audio_output.h"
#include "playback/live/device_clock.h"
#include "playback/live/realtime_renderer.h"
#include "playback/model/clock.h"
#include "playback/model/speaker.h"

namespace tonebank::playback {

class RealTimeSpeaker : private EventSink {
  public:
    // After the speaker goes idle the filters ring this long (see RealTimeRenderer). Pausing
    // sooner would freeze that residue: the device's silence would cut it off with a tick, and
    // the next sound would start from it.
    static constexpr int kSettleMs = RealTimeRenderer::kSettleMs;

    // Plays through `output` when it is audible, on the wall clock; silent otherwise.
    explicit RealTimeSpeaker(std::unique_ptr<AudioOutput> output);
    // The same with `clock` as the wall clock (it outlives the speaker), synthesising with
    // `options`.
    RealTimeSpeaker(std::unique_ptr<AudioOutput> output, Clock& clock, SynthOptions options = {});
    // Stops the output at once: what it still holds is cut (see letOut).
    ~RealTimeSpeaker() override;

    RealTimeSpeaker(const RealTimeSpeaker&) = delete;
    RealTimeSpeaker& operator=(const RealTimeSpeaker&) = delete;

    // The SDL device, or the silent output when none opens.
    static std::unique_ptr<RealTimeSpeaker> open();

    // Why sounds were not heard, for the user once the run is over: no device opened at the
    // start, or the device could not come back for a sound; each with the audio library's
    // reason. Empty when every sound reached a device.
    std::string silenceReason() const;

    Speaker& speaker() { return speaker_; }
    bool audible() const { return renderer_ != nullptr; }
    // Null when silent.
    const RealTimeRenderer* renderer() const { return renderer_.get(); }

    // How long after the speaker goes idle the output is paused: everything has been rendered
    // by then on a device that keeps its pace, the filters' ringing included, and the output
    // waits for a late one. Zero when silent.
    Clocks pauseDelayClocks() const { return pauseDelay_; }

    // Waits until what has been rendered (the last sound's tail, and the latency) has been let
    // out to the device, for a run that ends normally right after a sound; returns at once when
    // nothing is owed, or silent.
    void letOut();

    // Plays `events` (in time order from time 0, ending with the speaker off, as
    // gameDriverEvents gives them) from the present on, through the renderer and the device the
    // speaker's own sounds take; the speaker itself stays idle meanwhile. The events reach the
    // renderer a little ahead of their time, so a sound of any length fits its fixed storage.
    // `tick` runs about once a word; when it returns false the sound is cut off at once.
    // Returns false when cut off. Silent: the same waits, nothing heard.
    bool playEvents(std::span<const SpeakerEvent> events, const std::function<bool()>& tick);

  private:
    // On `clock`, or on a wall clock of its own when that is null.
    RealTimeSpeaker(std::unique_ptr<AudioOutput> output, Clock* clock, SynthOptions options);

    // The speaker's sink: hands each publication to the renderer and moves the output's pause
    // to the moment the published future goes idle; wakes the output before a start.
    void publish(Clocks from, std::span<const SpeakerEvent> events) override;
    void aboutToStart() override;
    void pauseAt(Clocks time);

    // The clock the speaker runs on.
    Clock& speakerClock();

    std::unique_ptr<WallClock> ownClock_;
    Clock& clock_;  // the wall clock
    std::unique_ptr<RealTimeRenderer> renderer_;
    std::unique_ptr<DeviceClock> deviceClock_;  // when audible
    std::unique_ptr<AudioOutput> output_;       // stopped before the renderer goes
    Clocks pauseDelay_;
    std::optional<Clocks> pauseDue_;  // the last pause asked for, in model time
    bool deviceBack_ = true;          // the last resume() brought the device back
    bool deviceLost_ = false;         // some resume() could not bring it back
    std::string noDeviceReason_;      // set by open() when it falls back to silence
    Speaker speaker_;
};

}  // namespace tonebank::playback
