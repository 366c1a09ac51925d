# korvane_part(<target> DIR <folder> [PUBLIC targets...] [PRIVATE targets...])
#
# One part of the engine or one layer of the game: a static library of the .cpp files directly
# in <folder> (a path from the source root, such as engine/core). Its headers are reachable only
# through the target: each header is linked into <build>/parts/<target>/<folder>/, and that
# tree is the target's include directory. A source file that includes a header of a part its
# target does not link (PUBLIC when the part's own headers include it, PRIVATE when only its
# sources do) fails to compile with "No such file or directory": the edges in CMake are the
# edges in the code. tests/build checks the same at link level for every part.
function(korvane_part target)
  cmake_parse_arguments(PART "" "DIR" "PUBLIC;PRIVATE" ${ARGN})
  set(folder ${CMAKE_SOURCE_DIR}/${PART_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h)
  set(root ${CMAKE_BINARY_DIR}/parts/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${PART_DIR})
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${PART_DIR}/${name} SYMBOLIC)
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${PART_PUBLIC} PRIVATE ${PART_PRIVATE})
  set_property(GLOBAL APPEND PROPERTY KORVANE_PARTS ${target})
endfunction()
