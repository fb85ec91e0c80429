# The release tooling's own tests: the LHA archive writer against lhasa and jlha (skipped where
# either is missing), and the Workbench icons read back by a reader of the test's own.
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
endif()
