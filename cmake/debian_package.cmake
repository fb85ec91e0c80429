# The Debian package, made by `cpack -G DEB` in the build folder: the program in /usr/bin, its
# manual page, the copyright file, a changelog and a lintian override, with the version and the
# home page taken from the project and the library dependencies worked out by dpkg-shlibdeps.
# The maintainer is named here alone; the generated CPackConfig.cmake is where scripts read it.
set(CPACK_PACKAGE_NAME pellmor)
set(CPACK_PACKAGE_VENDOR "The Pellmor authors")
set(CPACK_PACKAGE_CONTACT "Pellmor developers <pellmor@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inspector of Amiga hard-disk loader slave files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Pellmor inspects slave files: the small per-game drivers that the Quandel\n"
  "hard-disk loader runs on the Amiga, shipped with hundreds of hard-disk game\n"
  "installers. It finds the fixed header inside a slave, decodes it and prints\n"
  "all of it in plain words: the loader version the slave needs, its flags,\n"
  "base and expansion memory, the debug and exit (quit) keys, the Kickstart\n"
  "ROM images it needs, and the slave's own name, copyright and version.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Debian keeps a package's license in /usr/share/doc/PACKAGE/copyright, in its machine-readable
# format; the license text is the LICENSE file's, indented, with "." for its empty lines.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license_text)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text "${license_text}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_line "${license_text}")
set(CPACK_PELLMOR_DEBIAN_COPYRIGHT "${PROJECT_BINARY_DIR}/debian/copyright")
file(WRITE "${CPACK_PELLMOR_DEBIAN_COPYRIGHT}"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Pellmor\n"
  "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
  "Source: ${PROJECT_HOMEPAGE_URL}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${CMAKE_MATCH_1}\n"
  "License: Expat\n"
  " ${license_text}\n")
# Puts that file in place, adds the changelog and the lintian override, compresses the manual
# pages and drops the compiler's notes from the program, as Debian wants them, in the package's
# staging folder. The changelog's date comes from SOURCE_DATE_EPOCH, else from the source
# folder's last commit, else from the manual page's date, so that it is the same in every build
# of the same sources.
set(CPACK_PELLMOR_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PELLMOR_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/debian_layout.cmake")

include(CPack)
