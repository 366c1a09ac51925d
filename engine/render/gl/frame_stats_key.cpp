/*
 * Registers a window event handler that flips the renderer's frame-rate line when F3 goes down,
 * ignoring the repeats that a held key sends.
 */
#include "engine/render/gl/frame_stats_key.h"

#include <SDL.h>

#include "engine/platform/sdl_app.h"
#include "engine/render/gl/gl_renderer.h"

namespace engine {

int addFrameStatsKey(SdlApp& window, GlRenderer& renderer) {
    return window.addEventHandler([&renderer](const SDL_Event& e) {
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F3 && e.key.repeat == 0)
            renderer.setFrameStatsShown(!renderer.frameStatsShown());
    });
}

}  // namespace engine
