# The OpenGL renderer (korvane_render_gl): SDL2's headers for the GL functions (looked up through
# SDL's GL_GetProcAddress in the library the window opened, so no GL loader library is needed),
# SDL2_ttf for text (its header only: the library is opened when text is first drawn), stb for
# reading pictures and writing screenshots. Included from engine/CMakeLists.txt after the
# korvane_render_gl target is defined.
find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
pkg_check_modules(KORVANE_STB REQUIRED IMPORTED_TARGET stb)
# Private: only the window and renderer sources include SDL, GL and stb.
target_link_libraries(korvane_render_gl PRIVATE PkgConfig::KORVANE_STB ${CMAKE_DL_LIBS})
target_include_directories(korvane_render_gl PRIVATE $<TARGET_PROPERTY:SDL2::SDL2,INTERFACE_INCLUDE_DIRECTORIES>)
target_include_directories(korvane_render_gl PRIVATE $<TARGET_PROPERTY:SDL2_ttf::SDL2_ttf,INTERFACE_INCLUDE_DIRECTORIES>)
