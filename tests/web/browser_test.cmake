# The web page's browser test, in a native build: the page in headless Chromium against the
# native program on a pseudo-terminal. The page is PELLMOR_WEB_PAGE when given (release/build
# gives the very page it packs); otherwise the build makes one in a web configuration of its
# own, in web-page/, where Emscripten's emcmake is installed. The test skips, saying why, where
# the page, Chromium, its driver or Selenium is missing.
set(PELLMOR_WEB_PAGE "" CACHE FILEPATH "The page the browser test runs (default: built here)")

add_executable(make_browser_test_slaves tests/web/make_browser_test_slaves.cc)
target_link_libraries(make_browser_test_slaves PRIVATE pellmor_slave_builder pellmor_warnings)

set(pellmor_web_page "${PELLMOR_WEB_PAGE}")
if(NOT pellmor_web_page)
  find_program(PELLMOR_EMCMAKE emcmake)
  set(web_build "${PROJECT_BINARY_DIR}/web-page")
  set(pellmor_web_page "${web_build}/pellmor-${PROJECT_VERSION}.html")
  if(PELLMOR_EMCMAKE)
    # Configured once; each build then brings the page up to date with the sources.
    add_custom_command(OUTPUT "${web_build}/CMakeCache.txt"
      COMMAND "${CMAKE_COMMAND}" -E env --unset=CMAKE_TOOLCHAIN_FILE
              "${PELLMOR_EMCMAKE}" "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}" -B "${web_build}"
              -DCMAKE_BUILD_TYPE=Release
      COMMENT "Configuring the web page's build in ${web_build}"
      VERBATIM)
    add_custom_target(pellmor_web_page_build ALL
      COMMAND "${CMAKE_COMMAND}" --build "${web_build}"
      DEPENDS "${web_build}/CMakeCache.txt"
      COMMENT "Building the web page in ${web_build}"
      VERBATIM)
  else()
    message(STATUS "emcmake not found: the web page is not built, and the browser test skips "
                   "(Debian's emscripten brings it)")
  endif()
endif()

# axe-core from the npm registry, at the version the test names, as .ci/run installs it.
set(PELLMOR_AXE_CORE "/opt/axe-core/node_modules/axe-core/axe.min.js" CACHE FILEPATH
    "axe-core's axe.min.js, which the browser test runs on the page")
set(PELLMOR_BROWSER_TEST_PYTHON "/usr/bin/python3" CACHE FILEPATH
    "The Python whose Selenium runs the browser test: Debian's, with python3-selenium")
add_test(NAME web_page
  COMMAND "${PELLMOR_BROWSER_TEST_PYTHON}" "${PROJECT_SOURCE_DIR}/tests/web/browser_test.py"
          --page "${pellmor_web_page}"
          --pellmor "$<TARGET_FILE:pellmor>"
          --pellmor-scan "$<TARGET_FILE:pellmor-scan>"
          --make-slaves "$<TARGET_FILE:make_browser_test_slaves>"
          --run-on-terminal "$<TARGET_FILE:run_pellmor>"
          --examples "${PROJECT_SOURCE_DIR}/examples"
          --work "${PROJECT_BINARY_DIR}/browser-test"
          --homepage "${PROJECT_HOMEPAGE_URL}"
          --axe-core "${PELLMOR_AXE_CORE}"
          --lha-py "${PROJECT_SOURCE_DIR}/release/lha.py")
set_tests_properties(web_page PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
