#pragma once
// The SDL2_ttf functions the renderer calls, looked up when text is first drawn: the library
// is opened then, so a run that never draws text never maps it. Private to engine/render/gl.
#include <SDL_ttf.h>

#include <string>

#include "engine/core/shared_library.h"

namespace engine::gl {

#define KORVANE_TTF_FUNCTIONS(X) \
    X(Init) X(Quit) X(OpenFontIndex) X(CloseFont) X(RenderUTF8_Blended_Wrapped) X(GlyphIsProvided32)

struct TtfApi {
#define KORVANE_TTF_ENTRY(name) decltype(&::TTF_##name) name = nullptr;
    KORVANE_TTF_FUNCTIONS(KORVANE_TTF_ENTRY)
#undef KORVANE_TTF_ENTRY

    // Opens the library and finds every function; false with the reason.
    bool load(std::string& error) {
        if (!library.open({"libSDL2_ttf-2.0.so.0", "libSDL2_ttf.so"}, error)) return false;
#define KORVANE_TTF_BIND(name) \
    if (!library.bind(name, "TTF_" #name, error)) return false;
        KORVANE_TTF_FUNCTIONS(KORVANE_TTF_BIND)
#undef KORVANE_TTF_BIND
        return true;
    }

    SharedLibrary library;
};

}  // namespace engine::gl
