// The SDL2 audio device as an AudioOutput (audio subsystem only). SDL stays inside
// sdl_output.cpp; nothing it prints reaches the screen.
#pragma once

#include <memory>

#include "playback/audio_output.h"

namespace tonebank::playback {

struct SdlRequest {
    int rateHz = 48000;
    int bufferFrames = 512;
};

// Opens the default device of the driver SDL picks (SDL_AUDIODRIVER chooses one); nullptr when
// SDL cannot start or no device opens.
std::unique_ptr<AudioOutput> openSdlOutput(SdlRequest request = {});

}  // namespace tonebank::playback
