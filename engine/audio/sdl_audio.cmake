# SDL2_mixer for engine/audio/sdl_audio.cpp, part of korvane_audio: its header only, the library
# is opened when sound is first switched on.
include_guard(GLOBAL)
find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_mixer REQUIRED CONFIG)
# Private: only sdl_audio.cpp includes SDL.
target_link_libraries(korvane_audio PRIVATE ${CMAKE_DL_LIBS})
target_include_directories(korvane_audio PRIVATE $<TARGET_PROPERTY:SDL2::SDL2,INTERFACE_INCLUDE_DIRECTORIES>)
target_include_directories(korvane_audio PRIVATE $<TARGET_PROPERTY:SDL2_mixer::SDL2_mixer,INTERFACE_INCLUDE_DIRECTORIES>)
