# The preferences store's crash test runs this helper as a real process and kills it.
# Included by tests/CMakeLists.txt after engine_tests is defined.
add_executable(prefs_crash_writer ${CMAKE_CURRENT_LIST_DIR}/prefs_crash_writer.cpp)
target_link_libraries(prefs_crash_writer PRIVATE korvane_engine SQLite::SQLite3)
target_compile_definitions(engine_tests PRIVATE PREFS_CRASH_WRITER_PATH="$<TARGET_FILE:prefs_crash_writer>")
add_dependencies(engine_tests prefs_crash_writer)
