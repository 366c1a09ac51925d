# SDL2 for the input's event translation (engine/input/sdl_input.cpp).
find_package(SDL2 REQUIRED)
target_link_libraries(korvane_input PUBLIC SDL2::SDL2)
