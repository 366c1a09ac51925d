# Compiles one line, `#include "<HEADER>"`, exactly as the build compiles SOURCE (its command
# from compile_commands.json), and checks that it compiles when EXPECT is "visible" and fails
# for want of the header when EXPECT is "hidden". Run with cmake -P.
#   -DCOMPILE_COMMANDS=<build>/compile_commands.json -DSOURCE=engine/core/world.cpp
#   -DHEADER=engine/gui/gui.h -DEXPECT=hidden -DPROBE_DIR=<scratch folder>
file(READ ${COMPILE_COMMANDS} commands)
string(JSON count LENGTH ${commands})
math(EXPR last "${count} - 1")
set(command "")
foreach(i RANGE ${last})
  string(JSON file GET ${commands} ${i} file)
  if(file MATCHES "/${SOURCE}$")
    string(JSON command GET ${commands} ${i} command)
    string(JSON directory GET ${commands} ${i} directory)
    break()
  endif()
endforeach()
if(command STREQUAL "")
  message(FATAL_ERROR "${SOURCE} is not in ${COMPILE_COMMANDS}")
endif()

string(MAKE_C_IDENTIFIER "${SOURCE}_${HEADER}" probe_name)
set(probe ${PROBE_DIR}/${probe_name}.cpp)
file(WRITE ${probe} "#include \"${HEADER}\"\n")

# The same flags, include folders first among them; only the output and the input change.
separate_arguments(arguments UNIX_COMMAND "${command}")
set(probe_command "")
set(skip_next FALSE)
foreach(argument ${arguments})
  if(skip_next)
    set(skip_next FALSE)
  elseif(argument MATCHES "^-(o|c|MT|MF)$")
    set(skip_next TRUE)
  elseif(argument STREQUAL "-MD" OR argument STREQUAL "ccache")
  else()
    list(APPEND probe_command ${argument})
  endif()
endforeach()
execute_process(COMMAND ${probe_command} -fsyntax-only ${probe}
                WORKING_DIRECTORY ${directory} RESULT_VARIABLE result ERROR_VARIABLE errors)

if(EXPECT STREQUAL "visible" AND NOT result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} should see ${HEADER}, but:\n${errors}")
elseif(EXPECT STREQUAL "hidden")
  if(result EQUAL 0)
    message(FATAL_ERROR "${SOURCE} can include ${HEADER}: its target reaches a part it does not link")
  elseif(NOT errors MATCHES "${HEADER}: No such file or directory")
    message(FATAL_ERROR "${SOURCE} including ${HEADER} failed for another reason:\n${errors}")
  endif()
endif()
