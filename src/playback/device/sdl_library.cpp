#include "playback/device/sdl_library.h"

#include <dlfcn.h>

#include <SDL.h>

#include <array>
#include <cstddef>

// The SDL functions the audio output calls, defined here under SDL's own names, so that the
// output reads as plain SDL code: each forwards to the library's function, looked up when the
// library is first needed. The program is not linked against SDL, and does not export these
// names, so the loaded library's own calls never reach them.

namespace tonebank::playback {

namespace {

// Every SDL function the output calls; a new one is a line here and a forwarder below.
#define TONEBANK_SDL_FUNCTIONS(X) \
    X(SDL_AddTimer)               \
    X(SDL_CloseAudioDevice)       \
    X(SDL_GetAudioDeviceStatus)   \
    X(SDL_GetCurrentAudioDriver)  \
    X(SDL_GetError)               \
    X(SDL_InitSubSystem)          \
    X(SDL_LockAudioDevice)        \
    X(SDL_LogSetOutputFunction)   \
    X(SDL_OpenAudioDevice)        \
    X(SDL_PauseAudioDevice)       \
    X(SDL_QuitSubSystem)          \
    X(SDL_RemoveTimer)            \
    X(SDL_SetHint)                \
    X(SDL_UnlockAudioDevice)

enum Symbol : std::size_t {
#define TONEBANK_SDL_SYMBOL(name) name##_symbol,
    TONEBANK_SDL_FUNCTIONS(TONEBANK_SDL_SYMBOL)
#undef TONEBANK_SDL_SYMBOL
        kSymbolCount
};

constexpr std::array<const char*, kSymbolCount> kSymbolNames = {
#define TONEBANK_SDL_NAME(name) #name,
    TONEBANK_SDL_FUNCTIONS(TONEBANK_SDL_NAME)
#undef TONEBANK_SDL_NAME
};

struct Library {
    std::array<void*, kSymbolCount> functions{};  // all set, or all null
    std::string problem;                          // why they are null
};

Library load() {
    Library library;
    // Never closed: SDL's threads may outlive any owner the handle could have.
    void* handle = ::dlopen(kSdlLibraryFile, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        library.problem = std::string("the audio library could not be loaded: ") +
                          (why != nullptr ? why : kSdlLibraryFile);
        return library;
    }
    for (std::size_t k = 0; k < kSymbolCount; ++k) {
        library.functions[k] = ::dlsym(handle, kSymbolNames[k]);
        if (library.functions[k] == nullptr) {
            library.problem =
                std::string("the audio library ") + kSdlLibraryFile + " has no " + kSymbolNames[k];
            library.functions.fill(nullptr);
            return library;
        }
    }
    return library;
}

const Library& library() {
    static const Library loaded = load();
    return loaded;
}

// The library's function of the type `Function` at `which`, or null without the library.
template <typename Function>
Function* real(Symbol which) {
    return reinterpret_cast<Function*>(library().functions[which]);
}

}  // namespace

std::string loadSdlLibrary() {
    return library().problem;
}

}  // namespace tonebank::playback

#define TONEBANK_REAL(name) \
    tonebank::playback::real<decltype(::name)>(tonebank::playback::name##_symbol)

SDL_TimerID SDL_AddTimer(Uint32 interval, SDL_TimerCallback callback, void* param) {
    auto* f = TONEBANK_REAL(SDL_AddTimer);
    return f != nullptr ? f(interval, callback, param) : 0;
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) {
    if (auto* f = TONEBANK_REAL(SDL_CloseAudioDevice)) f(dev);
}

SDL_AudioStatus SDL_GetAudioDeviceStatus(SDL_AudioDeviceID dev) {
    auto* f = TONEBANK_REAL(SDL_GetAudioDeviceStatus);
    return f != nullptr ? f(dev) : SDL_AUDIO_STOPPED;
}

const char* SDL_GetCurrentAudioDriver() {
    auto* f = TONEBANK_REAL(SDL_GetCurrentAudioDriver);
    return f != nullptr ? f() : nullptr;
}

const char* SDL_GetError() {
    auto* f = TONEBANK_REAL(SDL_GetError);
    return f != nullptr ? f() : tonebank::playback::library().problem.c_str();
}

int SDL_InitSubSystem(Uint32 flags) {
    auto* f = TONEBANK_REAL(SDL_InitSubSystem);
    return f != nullptr ? f(flags) : -1;
}

void SDL_LockAudioDevice(SDL_AudioDeviceID dev) {
    if (auto* f = TONEBANK_REAL(SDL_LockAudioDevice)) f(dev);
}

void SDL_LogSetOutputFunction(SDL_LogOutputFunction callback, void* userdata) {
    if (auto* f = TONEBANK_REAL(SDL_LogSetOutputFunction)) f(callback, userdata);
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture,
                                      const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                      int allowed_changes) {
    auto* f = TONEBANK_REAL(SDL_OpenAudioDevice);
    return f != nullptr ? f(device, iscapture, desired, obtained, allowed_changes) : 0;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
    if (auto* f = TONEBANK_REAL(SDL_PauseAudioDevice)) f(dev, pause_on);
}

void SDL_QuitSubSystem(Uint32 flags) {
    if (auto* f = TONEBANK_REAL(SDL_QuitSubSystem)) f(flags);
}

SDL_bool SDL_RemoveTimer(SDL_TimerID id) {
    auto* f = TONEBANK_REAL(SDL_RemoveTimer);
    return f != nullptr ? f(id) : SDL_FALSE;
}

SDL_bool SDL_SetHint(const char* name, const char* value) {
    auto* f = TONEBANK_REAL(SDL_SetHint);
    return f != nullptr ? f(name, value) : SDL_FALSE;
}

void SDL_UnlockAudioDevice(SDL_AudioDeviceID dev) {
    if (auto* f = TONEBANK_REAL(SDL_UnlockAudioDevice)) f(dev);
}
