#pragma once
// The SDL2 functions the window, its input, the sound backend and the renderer call, looked up
// when a part first needs them: SDL and the display, sound-server and codec libraries it pulls
// in are mapped only by a run that opens a window or switches sound on, so a headless run and a
// dedicated server start without them. Each user owns a table; the library itself is opened
// once per process by the loader, so every table reaches the same SDL (the same one SDL2_mixer
// and SDL2_ttf load). Only sources that include SDL's headers include this.
#include <SDL.h>

#include <initializer_list>
#include <string>

#include "engine/core/shared_library.h"

namespace engine {

#define KORVANE_SDL_FUNCTIONS(X)                                                                      \
    X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(WasInit) X(GetError) X(GetCurrentVideoDriver)       \
    X(GL_SetAttribute) X(CreateWindow) X(DestroyWindow) X(GL_CreateContext) X(GL_DeleteContext)       \
    X(GL_MakeCurrent) X(GL_SetSwapInterval) X(GL_GetProcAddress) X(GL_SwapWindow)                     \
    X(GL_GetDrawableSize) X(GetWindowDisplayIndex) X(GetDisplayDPI) X(PollEvent) X(OpenURL)           \
    X(SetRelativeMouseMode) X(SetTextInputRect) X(IsTextInputActive) X(StartTextInput)                \
    X(StopTextInput) X(ConvertSurfaceFormat) X(FreeSurface)

struct SdlApi {
#define KORVANE_SDL_ENTRY(name) decltype(&::SDL_##name) name = nullptr;
    KORVANE_SDL_FUNCTIONS(KORVANE_SDL_ENTRY)
#undef KORVANE_SDL_ENTRY

    // Opens the library (mapping it if nothing has yet) and finds every function; false with
    // the reason.
    bool load(std::string& error) {
        if (ready) return true;
        return library.open(kNames, error) && bindAll(error);
    }

    // Finds the functions only if SDL is already in the process (a window or sound opened it):
    // a part that merely follows SDL's state never maps it itself.
    bool loadIfPresent() {
        if (ready) return true;
        std::string error;
        return library.openIfLoaded(kNames) && bindAll(error);
    }

    SharedLibrary library;
    bool ready = false;  // every function found

private:
    static constexpr std::initializer_list<const char*> kNames{"libSDL2-2.0.so.0", "libSDL2.so"};

    bool bindAll(std::string& error) {
#define KORVANE_SDL_BIND(name) \
    if (!library.bind(name, "SDL_" #name, error)) return false;
        KORVANE_SDL_FUNCTIONS(KORVANE_SDL_BIND)
#undef KORVANE_SDL_BIND
        return ready = true;
    }
};

}  // namespace engine
