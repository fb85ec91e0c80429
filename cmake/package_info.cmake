# Prints what scripts need to know of the package from the CPack configuration that CMake
# generated in the build folder BUILD, one line each: the version, the home page and the
# maintainer. They are set once, in CMakeLists.txt and cmake/debian_package.cmake.
#
# Usage: cmake -D BUILD=DIR -P cmake/package_info.cmake
if(NOT EXISTS "${BUILD}/CPackConfig.cmake")
  message(FATAL_ERROR "no CPackConfig.cmake in '${BUILD}': not a native Linux build folder")
endif()
include("${BUILD}/CPackConfig.cmake")
foreach(field IN ITEMS CPACK_PACKAGE_VERSION CPACK_PACKAGE_HOMEPAGE_URL CPACK_PACKAGE_CONTACT)
  if("${${field}}" STREQUAL "")
    message(FATAL_ERROR "${BUILD}/CPackConfig.cmake sets no ${field}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${${field}}")
endforeach()
