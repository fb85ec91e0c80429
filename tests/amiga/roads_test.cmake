# The version string that AmigaDOS's Version command finds in the Amiga program's hunk file.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME amiga_version_string
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tests/amiga/version_string_test.py"
          --amiga-program "${pellmor_amiga_program}" --version "${PROJECT_VERSION}"
          --man-page "${PROJECT_SOURCE_DIR}/doc/pellmor.1")
set_tests_properties(amiga_version_string PROPERTIES SKIP_RETURN_CODE 77
  TIMEOUT ${pellmor_test_timeout})

# The Amiga program started as Workbench starts it, and its output on a full volume, on the
# emulated Amiga (roads_test.py); skips, saying why, where fs-uae, xvfb-run, the m68k binutils or
# the program is missing. PELLMOR_AMIGA_TESTS (tests/amiga/amiga_test.cmake) leaves it out.
if(NOT PELLMOR_AMIGA_TESTS)
  return()
endif()
add_test(NAME amiga_roads
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tests/amiga/roads_test.py"
          --amiga-program "${pellmor_amiga_program}"
          --pellmor "$<TARGET_FILE:pellmor>"
          --source-dir "${PROJECT_SOURCE_DIR}"
          --work "${PROJECT_BINARY_DIR}/amiga-roads-test"
          --kickstart "${PELLMOR_AMIGA_KICKSTART}")
set_tests_properties(amiga_roads PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
  RESOURCE_LOCK amiga_emulator)
