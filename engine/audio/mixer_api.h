#pragma once
// The SDL2_mixer functions the sound backend calls, looked up when sound is first switched on:
// the library (and the decoders and sound servers it pulls in) is opened then, so a headless
// run or a dedicated server never maps it. Private to engine/audio.
#include <SDL_mixer.h>

#include <string>

#include "engine/core/sdl_api.h"
#include "engine/core/shared_library.h"

namespace engine::audio {

#define KORVANE_MIXER_FUNCTIONS(X)                                                                   \
    X(OpenAudio) X(CloseAudio) X(AllocateChannels) X(QuerySpec) X(HaltChannel) X(FreeChunk) X(Pause) \
    X(Resume) X(Playing) X(Paused) X(PlayChannel) X(Volume) X(LoadWAV) X(QuickLoad_RAW)

struct MixerApi {
#define KORVANE_MIXER_ENTRY(name) decltype(&::Mix_##name) name = nullptr;
    KORVANE_MIXER_FUNCTIONS(KORVANE_MIXER_ENTRY)
#undef KORVANE_MIXER_ENTRY

    // Opens the library and finds every function; false with the reason.
    bool load(std::string& error) {
        if (!sdl.load(error) || !library.open({"libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so"}, error)) return false;
#define KORVANE_MIXER_BIND(name) \
    if (!library.bind(name, "Mix_" #name, error)) return false;
        KORVANE_MIXER_FUNCTIONS(KORVANE_MIXER_BIND)
#undef KORVANE_MIXER_BIND
        return true;
    }

    SdlApi sdl;  // SDL's own audio start and errors
    SharedLibrary library;
};

}  // namespace engine::audio
