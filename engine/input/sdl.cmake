# SDL2's headers for the input's event translation (engine/input/sdl_input.cpp). Nothing in the
# engine links SDL: the window opens the library when it opens (engine/core/sdl_api.h), so a
# headless run and a dedicated server never map it. Public: callers build SDL_Events to feed.
find_package(SDL2 REQUIRED)
# (The folders themselves, not the imported target: that is visible in this directory only.)
get_target_property(KORVANE_SDL2_INCLUDES SDL2::SDL2 INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(korvane_input PUBLIC ${KORVANE_SDL2_INCLUDES})
