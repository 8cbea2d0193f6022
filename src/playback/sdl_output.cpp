/*
 * Opens a mono float device through SDL and lets SDL's audio thread pull frames from an
 * AudioSource. A device opens paused, start() hands over the source and clock and sets it running,
 * and stop() takes the source away again. The source pointer is what the two threads share: while
 * it is null, the callback plays silence.
 */
#include "playback/sdl_output.h"

#include <SDL.h>

#include <atomic>
#include <cstring>

namespace tonebank::playback {

namespace {

// SDL's own messages would land on the editor's screen.
void swallowLog(void*, int, SDL_LogPriority, const char*) {}

class SdlOutput : public AudioOutput {
  public:
    SdlOutput() = default;
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    ~SdlOutput() override {
        // The device has to go before the subsystem; after a failed open there is only the
        // subsystem to release.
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
        // Only the rate and buffer size may differ from the request; SDL converts the rest, so the
        // callback can count on mono floats. format() reports what was granted.
        device_ =
            SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (device_ == 0) return false;
        format_ = {have.freq, have.samples};
        return true;
    }

    AudioFormat format() const override { return format_; }
    bool audible() const override { return true; }

    void start(AudioSource& source, const Clock& clock) override {
        SDL_LockAudioDevice(device_);
        clock_ = &clock;
        // Stored after clock_, so a callback that sees the source also sees its clock.
        source_.store(&source, std::memory_order_release);
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
    }

    void stop() override {
        SDL_PauseAudioDevice(device_, 1);
        // Taking the device's lock waits out a callback that is running.
        SDL_LockAudioDevice(device_);
        // Once this is done under the lock, no later callback reaches the source, and its owner
        // may destroy it.
        source_.store(nullptr, std::memory_order_release);
        SDL_UnlockAudioDevice(device_);
    }

  private:
    static void callback(void* userdata, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlOutput*>(userdata);
        auto* out = reinterpret_cast<float*>(stream);
        // One channel makes a frame one float: 2048 bytes are 512 frames.
        const int frames = bytes / static_cast<int>(sizeof(float));
        AudioSource* source = self->source_.load(std::memory_order_acquire);
        if (source == nullptr) {
            std::memset(stream, 0, static_cast<std::size_t>(bytes));
            return;
        }
        source->render(out, frames, self->clock_->now());
    }

    SDL_AudioDeviceID device_ = 0;
    AudioFormat format_;
    const Clock* clock_ = nullptr;
    std::atomic<AudioSource*> source_{nullptr};
};

}  // namespace

std::unique_ptr<AudioOutput> openSdlOutput(SdlRequest request) {
    SDL_LogSetOutputFunction(&swallowLog, nullptr);
    // The terminal binding owns the signals; the device needs no window or event loop.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "tonebank");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    // Created only once the subsystem is up, because its destructor shuts that down, also when
    // open() fails below.
    auto output = std::make_unique<SdlOutput>();
    if (!output->open(request)) return nullptr;
    return output;
}

}  // namespace tonebank::playback
