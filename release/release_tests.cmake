# The release tooling's own tests: the LHA archive writer against lhasa and jlha (skipped where
# either is missing), the Workbench icons read back by a reader of the test's own, and the Amiga
# archive's manual made from its source and the manual page's shared parts, which refuses a line
# over 76 columns or a byte that is no ISO-8859-1 text (skipped where groff is missing).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME release_lha
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/release/lha_test.py"
            --work "${PROJECT_BINARY_DIR}/release-lha-test"
            --amiga-program "${pellmor_amiga_program}")
  set_tests_properties(release_lha PROPERTIES TIMEOUT ${pellmor_test_timeout} SKIP_RETURN_CODE 77)
  add_test(NAME release_icons
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/release/icons_test.py"
            --work "${PROJECT_BINARY_DIR}/release-icons-test")
  set_tests_properties(release_icons PROPERTIES TIMEOUT ${pellmor_test_timeout})
  add_test(NAME release_amiga_manual
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/release/amiga_manual_test.py"
            --source-dir "${PROJECT_SOURCE_DIR}" --work "${PROJECT_BINARY_DIR}/release-manual-test"
            --version "${PROJECT_VERSION}")
  set_tests_properties(release_amiga_manual PROPERTIES TIMEOUT ${pellmor_test_timeout}
    SKIP_RETURN_CODE 77)
endif()
