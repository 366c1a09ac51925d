# SDL2_mixer for engine/audio/sdl_audio.cpp, part of korvane_audio.
include_guard(GLOBAL)
find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_mixer REQUIRED CONFIG)
# Private: only sdl_audio.cpp includes SDL; the libraries still reach the programs.
target_link_libraries(korvane_audio PRIVATE SDL2::SDL2 SDL2_mixer::SDL2_mixer)
