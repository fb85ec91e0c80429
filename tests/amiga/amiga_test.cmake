# The emulated Amiga's tests, in a native build: the runner on machine code of its own, and the
# Amiga program on an Amiga 500 under fs-uae against the native program. The Amiga program is
# PELLMOR_AMIGA_PROGRAM when given (release/build gives the very program it packs); otherwise the
# build makes one in an Amiga configuration of its own, in amiga-program/, where the cross
# compiler is installed. The tests skip, saying why, where fs-uae, xvfb-run or the program is
# missing. PELLMOR_AMIGA_KICKSTART names a Kickstart ROM file to boot instead of the emulator's
# own free one.
set(PELLMOR_AMIGA_PROGRAM "" CACHE FILEPATH "The Amiga program the emulator test runs (default: built here)")
set(PELLMOR_AMIGA_KICKSTART "" CACHE FILEPATH "A Kickstart ROM file for the emulator test (default: the free ROM)")

add_executable(make_amiga_test_slaves tests/amiga/make_amiga_test_slaves.cc)
target_link_libraries(make_amiga_test_slaves PRIVATE pellmor_slave_builder pellmor_warnings)

set(pellmor_amiga_program "${PELLMOR_AMIGA_PROGRAM}")
if(NOT pellmor_amiga_program)
  find_program(PELLMOR_M68K_CXX m68k-linux-gnu-g++)
  set(amiga_build "${PROJECT_BINARY_DIR}/amiga-program")
  set(pellmor_amiga_program "${amiga_build}/pellmor")
  if(PELLMOR_M68K_CXX)
    # Configured once; each build then brings the program up to date with the sources.
    add_custom_command(OUTPUT "${amiga_build}/CMakeCache.txt"
      COMMAND "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}" -B "${amiga_build}"
              -DCMAKE_BUILD_TYPE=Release
              "-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/m68k-amigaos.cmake"
      COMMENT "Configuring the Amiga program's build in ${amiga_build}"
      VERBATIM)
    add_custom_target(pellmor_amiga_program_build ALL
      COMMAND "${CMAKE_COMMAND}" --build "${amiga_build}"
      DEPENDS "${amiga_build}/CMakeCache.txt"
      COMMENT "Building the Amiga program in ${amiga_build}"
      VERBATIM)
  else()
    message(STATUS "m68k-linux-gnu-g++ not found: the Amiga program is not built, and the "
                   "emulator test skips (Debian's g++-m68k-linux-gnu brings it)")
  endif()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME amiga_runner
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tests/amiga/runner_test.py"
          --work "${PROJECT_BINARY_DIR}/amiga-runner-test")
add_test(NAME amiga_program
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tests/amiga/amiga_test.py"
          --amiga-program "${pellmor_amiga_program}"
          --pellmor "$<TARGET_FILE:pellmor>"
          --make-slaves "$<TARGET_FILE:make_amiga_test_slaves>"
          --examples "${PROJECT_SOURCE_DIR}/examples"
          --work "${PROJECT_BINARY_DIR}/amiga-test"
          --kickstart "${PELLMOR_AMIGA_KICKSTART}")
set_tests_properties(amiga_runner amiga_program PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1200)
