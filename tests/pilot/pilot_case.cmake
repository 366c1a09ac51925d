# One whole-mission case: runs the pilot with ARGS (a ;-list) on a fresh profile folder and checks
# how it ended. Variables:
#   PILOT, KORVANE   the two programs
#   ARGS             the pilot's arguments, separated by |
#   DATA_DIR         the profile folder, emptied first
#   EXPECT_EXIT      the pilot's exit status (0: the outcome asked for)
#   EXPECT_WORD      the first word it prints: won, lost or timeout (empty: not checked)
#   PROGRESS_KEY     when set, the one progress key the run must leave stored as 1, read back by
#                    the game itself from the same folder
string(REPLACE "|" ";" ARGS "${ARGS}")
file(REMOVE_RECURSE "${DATA_DIR}")
file(MAKE_DIRECTORY "${DATA_DIR}")
string(TIMESTAMP started "%s")
execute_process(COMMAND "${PILOT}" ${ARGS} --data-dir "${DATA_DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(TIMESTAMP ended "%s")
math(EXPR wall "${ended} - ${started}")
string(STRIP "${out}" out)
message(STATUS "korvane-pilot ${ARGS}: \"${out}\", exit ${status}, ${wall} s of wall time")
if(NOT status STREQUAL "${EXPECT_EXIT}")
  message(FATAL_ERROR "expected exit ${EXPECT_EXIT}, got ${status}\nstdout: ${out}\nstderr: ${err}")
endif()
if(EXPECT_WORD)
  if(NOT out MATCHES "^${EXPECT_WORD} [0-9]+\\.[0-9][0-9]$")
    message(FATAL_ERROR "expected \"${EXPECT_WORD} SECONDS\", got \"${out}\"\nstderr: ${err}")
  endif()
endif()
if(PROGRESS_KEY)
  execute_process(COMMAND "${KORVANE}" --headless --data-dir "${DATA_DIR}" --exec "prefs dump"
                  RESULT_VARIABLE st OUTPUT_VARIABLE prefs ERROR_VARIABLE perr)
  if(NOT st EQUAL 0)
    message(FATAL_ERROR "korvane could not read the profile back: ${perr}")
  endif()
  if(NOT prefs MATCHES "(^|\n)${PROGRESS_KEY} int 1\n")
    message(FATAL_ERROR "the win was not recorded as ${PROGRESS_KEY} = 1; the profile holds:\n${prefs}")
  endif()
  # Only the mission and side played count as completed.
  string(REGEX MATCHALL "level[0-9]+(Cop|Robber) int 1" done "${prefs}")
  list(LENGTH done count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected only ${PROGRESS_KEY} completed, the profile holds: ${done}")
  endif()
endif()
