# Runs the test program TESTS under qemu's x86-64 emulation on the processor CPU, with the
# gtest FILTER, and fails when it fails. With HOST_LACKS set to an instruction set, the run is
# only worth its time where this processor lacks it; elsewhere the suite itself has run on it.
# A run that cannot be made or is not needed says so on a line of its own, which the test takes
# for a skip.
#
# cmake -D QEMU=... -D CPU=... -D TESTS=... -D FILTER=... [-D HOST_LACKS=avx2] -P this file
if(NOT QEMU)
  message("not run under qemu: no qemu-x86_64 here (Debian's qemu-user brings it)")
  return()
endif()
if(HOST_LACKS)
  file(STRINGS /proc/cpuinfo flags REGEX "^flags" LIMIT_COUNT 1)
  if(flags MATCHES " ${HOST_LACKS}( |$)")
    message("not run under qemu: this processor has ${HOST_LACKS}, which the suite itself used")
    return()
  endif()
endif()
execute_process(COMMAND "${QEMU}" -cpu "${CPU}" "${TESTS}" "--gtest_filter=${FILTER}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the tests under qemu-x86_64 -cpu ${CPU} ended with ${status}")
endif()
