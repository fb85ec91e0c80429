# The emulated Amiga's tests, in a native build: the runner on machine code of its own, and the
# Amiga program (pellmor_amiga_program, amiga/amiga_program.cmake) on an Amiga 500 under fs-uae
# against the native program. The tests skip, saying why, where fs-uae, xvfb-run or the program
# is missing. PELLMOR_AMIGA_KICKSTART names a Kickstart ROM file to boot instead of the emulator's
# own free one.
set(PELLMOR_AMIGA_KICKSTART "" CACHE FILEPATH "A Kickstart ROM file for the emulator test (default: the free ROM)")

add_executable(make_amiga_test_slaves tests/amiga/make_amiga_test_slaves.cc)
target_link_libraries(make_amiga_test_slaves PRIVATE pellmor_slave_builder pellmor_warnings)

# Each emulator test takes minutes of a processor; a build that holds nothing new for the Amiga
# (another compiler, the sanitizers, the package) may leave them out.
option(PELLMOR_AMIGA_TESTS "Run the emulated Amiga's tests" ON)
if(NOT PELLMOR_AMIGA_TESTS)
  return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME amiga_runner
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tests/amiga/runner_test.py"
          --work "${PROJECT_BINARY_DIR}/amiga-runner-test")
add_test(NAME amiga_program
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tests/amiga/amiga_test.py"
          --amiga-program "${pellmor_amiga_program}"
          --pellmor "$<TARGET_FILE:pellmor>"
          --run-on-terminal "$<TARGET_FILE:run_pellmor>"
          --make-slaves "$<TARGET_FILE:make_amiga_test_slaves>"
          --examples "${PROJECT_SOURCE_DIR}/examples"
          --work "${PROJECT_BINARY_DIR}/amiga-test"
          --kickstart "${PELLMOR_AMIGA_KICKSTART}")
# pellmor-scan, built beside the Amiga program, against the native pellmor-scan on a drawer tree
# of make_scan_tree's.
get_filename_component(pellmor_amiga_folder "${pellmor_amiga_program}" DIRECTORY)
if(TARGET make_scan_tree)
  add_test(NAME amiga_scan
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tests/amiga/scan_test.py"
            --amiga-scan "${pellmor_amiga_folder}/pellmor-scan"
            --pellmor-scan "$<TARGET_FILE:pellmor-scan>"
            --make-tree "$<TARGET_FILE:make_scan_tree>"
            --source-dir "${PROJECT_SOURCE_DIR}"
            --work "${PROJECT_BINARY_DIR}/amiga-scan-test"
            --kickstart "${PELLMOR_AMIGA_KICKSTART}")
  set_tests_properties(amiga_scan PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1200
    RESOURCE_LOCK amiga_emulator)
endif()
# One emulator at a time: each needs a processor of its own to keep the Amiga's pace, and two
# xvfb-run -a started together can pick the same display.
set_tests_properties(amiga_runner amiga_program PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1200
  RESOURCE_LOCK amiga_emulator)
