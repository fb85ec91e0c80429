# The Amiga program, for a native build's tests: built in a configuration of its own, in
# amiga-program/ (cmake/toolchains/m68k-amigaos.cmake), where Debian's m68k compiler and binutils
# are installed, or the hunk executable PELLMOR_AMIGA_PROGRAM names (release/build gives the very
# program it packs). pellmor_amiga_program holds its path; the target pellmor_amiga_build, where
# there is one, brings it up to date.
set(PELLMOR_AMIGA_PROGRAM "" CACHE FILEPATH "The Amiga program the tests run (default: built here)")

set(pellmor_amiga_program "${PELLMOR_AMIGA_PROGRAM}")
if(NOT pellmor_amiga_program)
  find_program(PELLMOR_M68K_CXX m68k-linux-gnu-g++)
  find_program(PELLMOR_M68K_OBJDUMP m68k-linux-gnu-objdump)
  set(amiga_build "${PROJECT_BINARY_DIR}/amiga-program")
  set(pellmor_amiga_program "${amiga_build}/pellmor")
  if(PELLMOR_M68K_CXX AND PELLMOR_M68K_OBJDUMP)
    # Configured once; each build then brings the program up to date with the sources.
    add_custom_command(OUTPUT "${amiga_build}/CMakeCache.txt"
      COMMAND "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}" -B "${amiga_build}"
              "-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/m68k-amigaos.cmake"
              -DCMAKE_BUILD_TYPE=Release
      COMMENT "Configuring the Amiga program's build in ${amiga_build}"
      VERBATIM)
    add_custom_target(pellmor_amiga_build ALL
      COMMAND "${CMAKE_COMMAND}" --build "${amiga_build}"
      DEPENDS "${amiga_build}/CMakeCache.txt"
      COMMENT "Building the Amiga program in ${amiga_build}"
      VERBATIM)
  else()
    message(STATUS "m68k-linux-gnu-g++ or m68k-linux-gnu-objdump not found: the Amiga program "
                   "is not built (Debian's g++-m68k-linux-gnu and binutils-m68k-linux-gnu bring "
                   "them)")
  endif()
endif()

# The hunk converter and the program's checks, on small programs of the test's own; skips where
# the m68k binutils are missing.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME amiga_tools
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/amiga/amiga_tools_test.py"
            --source-dir "${PROJECT_SOURCE_DIR}" --work "${PROJECT_BINARY_DIR}/amiga-tools-test")
  set_tests_properties(amiga_tools PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
