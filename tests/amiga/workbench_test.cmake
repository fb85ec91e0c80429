# The Amiga program started as Workbench starts it, on the emulated Amiga (workbench_test.py);
# skips, saying why, where fs-uae, xvfb-run, the m68k binutils or the program is missing.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME amiga_workbench_start
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tests/amiga/workbench_test.py"
          --amiga-program "${pellmor_amiga_program}"
          --source-dir "${PROJECT_SOURCE_DIR}"
          --work "${PROJECT_BINARY_DIR}/amiga-workbench-test"
          --kickstart "${PELLMOR_AMIGA_KICKSTART}")
set_tests_properties(amiga_workbench_start PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
  RESOURCE_LOCK amiga_emulator)
