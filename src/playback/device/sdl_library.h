// SDL2 loaded from its shared library the first time the audio output calls it, instead of linked
// into the program: mapping SDL and the forty libraries it pulls in (X11, Wayland, PulseAudio,
// ...) would cost every start of the editor milliseconds, before its first screen.
#pragma once

#include <string>

namespace tonebank::playback {

// The library's file, as Debian's libsdl2-2.0-0 installs it.
inline constexpr const char* kSdlLibraryFile = "libSDL2-2.0.so.0";

// Loads the library once, when first asked (by this or by any SDL function the output calls);
// empty when it and every function the output uses were found, else why not in the loader's
// words. Without the library those SDL functions fail as SDL's own do when no audio can start,
// and SDL_GetError gives this reason.
std::string loadSdlLibrary();

}  // namespace tonebank::playback
