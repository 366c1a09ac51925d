/*
 * Builds single SDL events from zeroed unions, filling in the type and the few fields passed as
 * arguments, so the remaining fields, such as timestamp and window id, read as zero.
 */
#pragma once
// SDL events built by hand, as a window's event loop would hand them to SdlInput.
#include <SDL.h>

namespace testing_support {

inline SDL_Event key(Uint32 type, SDL_Scancode code, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat;
    return e;
}
inline SDL_Event button(Uint32 type, Uint8 which, int x, int y, Uint32 mouse = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.which = mouse;
    e.button.x = x;
    e.button.y = y;
    return e;
}
// The relative movement is taken as given, not worked out from the position.
inline SDL_Event motion(int x, int y, int xrel = 0, int yrel = 0, Uint32 mouse = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = mouse;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
}
// SDL gives finger positions as fractions of the window, so 0.5 is the middle, unlike the pixels
// of mouse events.
inline SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

}  // namespace testing_support
