// The SDL2 audio device as an AudioOutput (audio and timer subsystems only). SDL stays inside
// sdl_output.cpp; nothing it prints reaches the screen.
#pragma once

#include <memory>
#include <string>

#include "playback/device/audio_output.h"

namespace tonebank::playback {

struct SdlRequest {
    int rateHz = 48000;
    int bufferFrames = 512;
    // How long a paused device stays open. SDL keeps a paused device's thread and stream going
    // (it plays silence), so after this the device is closed, and opened again on resume: a
    // sound soon after the last one starts at once, and a waiting editor holds no device. The
    // disk driver is only ever paused, so that its capture stays in one file.
    int closeAfterPauseMs = 1000;
};

// Opens the default device of the driver SDL picks (SDL_AUDIODRIVER chooses one); nullptr when
// SDL cannot start or no device opens, with SDL's reason in `whyNot` when given. One output at a
// time: its pauses run on SDL's timer thread, which the output joins when it goes.
std::unique_ptr<AudioOutput> openSdlOutput(SdlRequest request = {}, std::string* whyNot = nullptr);

}  // namespace tonebank::playback
