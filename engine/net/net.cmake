# ENet for the networking part of korvane_engine; only engine/net sources include it.
pkg_check_modules(KORVANE_ENET REQUIRED IMPORTED_TARGET libenet)
target_link_libraries(korvane_engine PRIVATE PkgConfig::KORVANE_ENET)
