# Bullet for the physics part (korvane_physics). Included from engine/CMakeLists.txt after the
# korvane_physics target is defined. CMake's own FindBullet module or pkg-config work on Debian;
# Bullet's CMake config file does not, so it is never asked for.
pkg_check_modules(KORVANE_BULLET REQUIRED IMPORTED_TARGET bullet)
# Private: only engine/physics sources include Bullet; the libraries still reach the programs.
target_link_libraries(korvane_physics PRIVATE PkgConfig::KORVANE_BULLET)
