# Run by cpack on the staged files, before it builds the package. For the Debian package it
# turns the plain install into Debian's layout: the license becomes the machine-readable
# copyright file, a changelog and a lintian override join it, manual pages and the changelog
# are compressed with gzip -9n (no name or time stamp, so that the same sources give the same
# package), and the program loses its .comment section, the compiler's notes that nothing reads.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

find_program(GZIP gzip REQUIRED)
function(gzip_file file)
  execute_process(COMMAND "${GZIP}" -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endfunction()

# The changelog's date: SOURCE_DATE_EPOCH, else the last commit of the source folder when it is
# a git checkout of its own, else the date of the manual page.
function(changelog_epoch out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  find_program(GIT git)
  if(GIT)
    execute_process(COMMAND "${GIT}" -C "${CPACK_PELLMOR_SOURCE_DIR}" rev-parse --show-toplevel
      OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND top STREQUAL CPACK_PELLMOR_SOURCE_DIR)
      execute_process(COMMAND "${GIT}" -C "${CPACK_PELLMOR_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE seconds OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status
        ERROR_QUIET)
      if(status EQUAL 0 AND seconds MATCHES "^[0-9]+$")
        set(${out} "${seconds}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endif()
  file(STRINGS "${CPACK_PELLMOR_SOURCE_DIR}/doc/pellmor.1" th REGEX "^\\.TH " LIMIT_COUNT 1)
  if(NOT th MATCHES "^\\.TH [^ ]+ [^ ]+ ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]) ")
    message(FATAL_ERROR "no date YYYY-MM-DD in the .TH line of doc/pellmor.1")
  endif()
  # That day at midnight UTC.
  execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%s OUTPUT_VARIABLE seconds
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "date cannot read the day ${CMAKE_MATCH_1} of doc/pellmor.1")
  endif()
  set(${out} "${seconds}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE licenses "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/pellmor/LICENSE")
list(LENGTH licenses count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "no single share/doc/pellmor/LICENSE among the staged files")
endif()
get_filename_component(doc_dir "${licenses}" DIRECTORY)
get_filename_component(share_dir "${doc_dir}/../.." ABSOLUTE)
file(REMOVE "${licenses}")
configure_file("${CPACK_PELLMOR_DEBIAN_COPYRIGHT}" "${doc_dir}/copyright" COPYONLY)

# string(TIMESTAMP) gives the time SOURCE_DATE_EPOCH holds, when it is set.
changelog_epoch(seconds)
set(ENV{SOURCE_DATE_EPOCH} "${seconds}")
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(WRITE "${doc_dir}/changelog.Debian"
  "${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n"
  "\n"
  "  * Pellmor ${CPACK_PACKAGE_VERSION}, packaged from its own sources with CPack.\n"
  "\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
gzip_file("${doc_dir}/changelog.Debian")

# Lintian takes a first package version without "Closes:" for a Debian upload that forgot the
# bug asking for the package; this package is made outside Debian and answers no such bug.
file(WRITE "${share_dir}/lintian/overrides/${CPACK_PACKAGE_NAME}"
  "# Made outside Debian: there is no request for the package in Debian's bug tracker to close.\n"
  "${CPACK_PACKAGE_NAME}: initial-upload-closes-no-bugs\n")

file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS pages)
  gzip_file("${page}")
endforeach()

file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_PELLMOR_OBJCOPY}" --remove-section=.comment "${program}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${program}")
  endif()
endforeach()
