#include "playback/device/sdl_output.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace tonebank::playback {

namespace {

// SDL's own messages would land on the editor's screen.
void swallowLog(void*, int, SDL_LogPriority, const char*) {}

// The timer never waits longer than this at a time: a pause that falls due sooner than the wait
// in progress (one asked for while a paused device waits to be closed) is at most this late, and
// late only means a little more silence rendered.
constexpr Clocks kLongestTimerWait = kInputClockHz / 10;  // 100 ms

// The timer's wait until `clocks` from now, rounded up to whole milliseconds: SDL's timer can
// fire a little early by our clock, and is then armed again for the rest.
Uint32 timerDelayMs(Clocks clocks) {
    const Clocks ms = (std::max<Clocks>(clocks, 0) * 1000 + kInputClockHz - 1) / kInputClockHz;
    return static_cast<Uint32>(std::max<Clocks>(ms, 1));
}

enum class DeviceState {
    running,  // the callback pulls from the source
    paused,   // open; SDL plays silence on its own
    closed,   // no device, no audio thread
};

class SdlOutput : public AudioOutput {
  public:
    explicit SdlOutput(SdlRequest request)
        : closeAfterPause_(static_cast<Clocks>(request.closeAfterPauseMs) * kInputClockHz / 1000),
          timerReady_(SDL_InitSubSystem(SDL_INIT_TIMER) == 0) {}

    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    ~SdlOutput() override {
        SDL_TimerID timer = 0;
        {
            std::lock_guard lock(mutex_);
            pauseDue_.reset();
            closeDue_.reset();
            timer = timer_;
        }
        // With nothing due, a timer that runs now ends itself without touching the clock;
        // quitting the subsystem joins SDL's timer thread, so none runs after this.
        if (timer != 0) SDL_RemoveTimer(timer);
        if (timerReady_) SDL_QuitSubSystem(SDL_INIT_TIMER);
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open(SdlRequest request) {
        SDL_AudioSpec want{};
        want.freq = request.rateHz;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = static_cast<Uint16>(request.bufferFrames);
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ =
            SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (device_ == 0) return false;
        format_ = {have.freq, have.samples};
        // Opened again later, the device must deliver exactly this format: SDL converts if the
        // hardware has changed meanwhile.
        reopenRequest_ = want;
        reopenRequest_.freq = have.freq;
        reopenRequest_.samples = have.samples;
        state_ = DeviceState::paused;
        // The disk driver opens its file afresh with each device, which would throw away what
        // it has captured; paused, it only writes silence.
        const char* driver = SDL_GetCurrentAudioDriver();
        closesWhenPaused_ = driver == nullptr || std::strcmp(driver, "disk") != 0;
        return true;
    }

    AudioFormat format() const override { return format_; }
    bool audible() const override { return true; }
    std::string failure() const override {
        std::lock_guard lock(mutex_);
        return failure_;
    }

    void start(AudioSource& source, const Clock& clock) override {
        std::lock_guard lock(mutex_);
        if (state_ == DeviceState::closed && !reopen()) return;
        SDL_LockAudioDevice(device_);
        clock_ = &clock;
        source_.store(&source, std::memory_order_release);
        SDL_UnlockAudioDevice(device_);
        run();
    }

    void stop() override {
        std::lock_guard lock(mutex_);
        pauseDue_.reset();
        closeDue_.reset();
        if (state_ == DeviceState::closed) {
            source_.store(nullptr, std::memory_order_release);
            return;
        }
        SDL_PauseAudioDevice(device_, 1);
        state_ = DeviceState::paused;
        // Taking the device's lock waits out a callback that is running.
        SDL_LockAudioDevice(device_);
        source_.store(nullptr, std::memory_order_release);
        SDL_UnlockAudioDevice(device_);
    }

    void pauseAt(Clocks time) override {
        std::lock_guard lock(mutex_);
        if (state_ != DeviceState::running || clock_ == nullptr || !timerReady_) return;
        pauseDue_ = time;
        if (timer_ == 0) {
            timer_ = SDL_AddTimer(timerDelayMs(time - clock_->now()), &SdlOutput::onTimer, this);
        }
    }

    bool resume() override {
        std::lock_guard lock(mutex_);
        pauseDue_.reset();
        closeDue_.reset();
        if (state_ == DeviceState::closed && !reopen()) return false;
        if (state_ == DeviceState::paused) run();
        return true;
    }

  private:
    // With mutex_ held.
    void run() {
        SDL_PauseAudioDevice(device_, 0);
        state_ = DeviceState::running;
    }

    // With mutex_ held; leaves the device paused, as SDL opens it.
    bool reopen() {
        device_ = SDL_OpenAudioDevice(nullptr, 0, &reopenRequest_, nullptr, 0);
        if (device_ == 0) {
            failure_ = SDL_GetError();
            return false;
        }
        state_ = DeviceState::paused;
        return true;
    }

    // SDL's timer thread: does whatever has fallen due and returns the wait until the next
    // thing, or 0 to end the timer. Whichever of this and resume() takes the mutex first wins,
    // and both leave a consistent state: a sound starting as the timer fires is never cut.
    static Uint32 onTimer(Uint32, void* self) { return static_cast<SdlOutput*>(self)->fire(); }

    Uint32 fire() {
        std::lock_guard lock(mutex_);
        if (!pauseDue_ && !closeDue_) {
            timer_ = 0;
            return 0;
        }
        const Clocks now = clock_->now();
        if (pauseDue_ && now >= *pauseDue_) {
            if (!renderedUpTo(*pauseDue_)) {
                // A late audio thread has not rendered up to the pause yet: pausing now would
                // cut what is still to be heard. Look again after its next buffer.
                return timerDelayMs(bufferClocks());
            }
            SDL_PauseAudioDevice(device_, 1);
            state_ = DeviceState::paused;
            // From now: what was just rendered may still be queued in the device.
            if (closesWhenPaused_) closeDue_ = now + closeAfterPause_;
            pauseDue_.reset();
        }
        if (closeDue_ && now >= *closeDue_) {
            // What the device had queued is silence by now.
            SDL_CloseAudioDevice(device_);
            device_ = 0;
            state_ = DeviceState::closed;
            closeDue_.reset();
        }
        const std::optional<Clocks> next = pauseDue_ ? pauseDue_ : closeDue_;
        if (!next) {
            timer_ = 0;
            return 0;
        }
        return timerDelayMs(std::min(*next - now, kLongestTimerWait));
    }

    // With mutex_ held, which keeps the source in place.
    bool renderedUpTo(Clocks time) const {
        const AudioSource* source = source_.load(std::memory_order_acquire);
        if (source == nullptr || source->renderedUntil() >= time) return true;
        // A device that has gone (unplugged, its server lost) calls the source no more.
        return SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING;
    }

    Clocks bufferClocks() const {
        return static_cast<Clocks>(format_.bufferFrames) * kInputClockHz / format_.rateHz;
    }

    static void callback(void* userdata, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlOutput*>(userdata);
        auto* out = reinterpret_cast<float*>(stream);
        const int frames = bytes / static_cast<int>(sizeof(float));
        AudioSource* source = self->source_.load(std::memory_order_acquire);
        if (source == nullptr) {
            std::memset(stream, 0, static_cast<std::size_t>(bytes));
            return;
        }
        source->render(out, frames, self->clock_->now());
    }

    const Clocks closeAfterPause_;
    const bool timerReady_;
    AudioFormat format_;
    SDL_AudioSpec reopenRequest_{};
    bool closesWhenPaused_ = true;
    const Clock* clock_ = nullptr;
    std::atomic<AudioSource*> source_{nullptr};

    // Taken by the program's thread and SDL's timer thread, never by the audio callback, which
    // only reads source_ and clock_ under the device's own lock.
    mutable std::mutex mutex_;
    SDL_AudioDeviceID device_ = 0;
    std::string failure_;  // SDL's reason when the device last failed to open again
    DeviceState state_ = DeviceState::closed;
    std::optional<Clocks> pauseDue_;
    std::optional<Clocks> closeDue_;
    SDL_TimerID timer_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> openSdlOutput(SdlRequest request, std::string* whyNot) {
    SDL_LogSetOutputFunction(&swallowLog, nullptr);
    // The terminal binding owns the signals; the device needs no window or event loop.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "tonebank");
    auto failed = [whyNot] {
        if (whyNot != nullptr) *whyNot = SDL_GetError();
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return failed();
    auto output = std::make_unique<SdlOutput>(request);
    if (!output->open(request)) return failed();
    return output;
}

}  // namespace tonebank::playback
