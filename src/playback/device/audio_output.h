// The seam to an audio device: something that pulls frames from a source on its own thread, and
// that can be told to stop pulling while there is nothing to play.
#pragma once

#include <limits>
#include <string>

#include "playback/model/clock.h"

namespace tonebank::playback {

// Fills device buffers. Called on the device's thread; must neither block nor allocate.
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Writes `frames` mono frames; `now` is the model time at which the device asked for them.
    virtual void render(float* out, int frames, Clocks now) noexcept = 0;

    // Any thread: the model moment up to which the device has been given everything it is to
    // play, on the clock the device's requests are stamped with. A pause that falls before it
    // cuts nothing; a late audio thread holds it back. kEverything when nothing is owed.
    virtual Clocks renderedUntil() const noexcept = 0;

    static constexpr Clocks kEverything = std::numeric_limits<Clocks>::max();
};

struct AudioFormat {
    int rateHz = 48000;
    int bufferFrames = 512;  // the size of the device's requests
};

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;

    virtual AudioFormat format() const = 0;
    // False for an output that plays nothing, which never calls a source.
    virtual bool audible() const = 0;
    // Starts pulling from `source`, stamping requests with `clock`; both outlive the output or
    // a stop().
    virtual void start(AudioSource& source, const Clock& clock) = 0;
    // Stops pulling; once it returns the source is no longer called.
    virtual void stop() = 0;

    // Stops pulling once the clock reaches `time` and the source has rendered up to it (never
    // sooner: however late the audio thread runs, what is due before the pause is heard), unless
    // resume() comes first; a later call moves the moment. A paused output may let go of its
    // device, so that waiting costs nothing.
    virtual void pauseAt(Clocks time) = 0;
    // Pulls again and cancels a pause to come; returns once the device is back. False when it
    // could not come back (it was let go and will not open again): the output plays nothing
    // until a later resume() succeeds.
    virtual bool resume() = 0;

    // Why the device last failed to come back on resume(), in the audio library's words; empty
    // when it never did.
    virtual std::string failure() const { return {}; }
};

}  // namespace tonebank::playback
