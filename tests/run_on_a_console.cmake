# Runs the Windows test program TESTS under WINE in the prefix PREFIX on a terminal of its own,
# made by script(1), so that Wine gives it a console: first the console tests that share the
# console with the program, then, in a process of its own, the one that leaves it to the program.
# Each run's output goes to a file in LOGS and is shown; a run that fails, or whose tests skip,
# fails the test.
#
# cmake -D SCRIPT=... -D WINE=... -D PREFIX=... -D TESTS=... -D LOGS=... -P this file
if(NOT SCRIPT)
  message("not run on a console: no script(1) here (Debian's bsdutils brings it)")
  return()
endif()
set(runs "OnAConsole.*" "OnAConsoleOfItsOwn.*")
foreach(filter IN LISTS runs)
  string(REGEX REPLACE "[^A-Za-z]" "" name "${filter}")
  set(log "${LOGS}/${name}.log")
  execute_process(COMMAND "${SCRIPT}" -qec
    "env WINEPREFIX='${PREFIX}' WINEDEBUG=-all '${WINE}' '${TESTS}' '--gtest_filter=${filter}' >'${log}' 2>&1"
    /dev/null
    INPUT_FILE /dev/null OUTPUT_QUIET RESULT_VARIABLE status)
  file(READ "${log}" output)
  message("${output}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the tests ${filter} on a console ended with ${status}")
  endif()
  if(output MATCHES "\\[  SKIPPED \\]" OR NOT output MATCHES "\\[  PASSED  \\] [1-9]")
    message(FATAL_ERROR "the tests ${filter} did not run on a console")
  endif()
endforeach()
