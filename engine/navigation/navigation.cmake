# Recast and Detour for the navigation part (korvane_navigation). Included from engine/CMakeLists.txt
# after the korvane_navigation target is defined. Debian ships neither a pkg-config file nor a CMake
# config for them, so the headers and libraries are found by name.
find_path(KORVANE_RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
find_library(KORVANE_RECAST_LIBRARY Recast REQUIRED)
find_library(KORVANE_DETOUR_LIBRARY Detour REQUIRED)
# Private: only engine/navigation sources include them; the libraries still reach the programs.
target_include_directories(korvane_navigation PRIVATE ${KORVANE_RECAST_INCLUDE_DIR})
target_link_libraries(korvane_navigation PRIVATE ${KORVANE_RECAST_LIBRARY} ${KORVANE_DETOUR_LIBRARY})
