# ENet for the networking part (korvane_net); only engine/net sources include it.
pkg_check_modules(KORVANE_ENET REQUIRED IMPORTED_TARGET libenet)
target_link_libraries(korvane_net PRIVATE PkgConfig::KORVANE_ENET)
