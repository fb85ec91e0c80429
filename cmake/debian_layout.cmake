# Run by cpack on the staged files, before it builds the package. For the Debian package it
# turns the plain install into Debian's layout: the license becomes the machine-readable
# copyright file, and manual pages are compressed with gzip -9n (no name or time stamp, so that
# the same sources give the same package).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

file(GLOB_RECURSE licenses "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/pellmor/LICENSE")
foreach(license IN LISTS licenses)
  get_filename_component(doc_dir "${license}" DIRECTORY)
  file(REMOVE "${license}")
  configure_file("${CPACK_PELLMOR_DEBIAN_COPYRIGHT}" "${doc_dir}/copyright" COPYONLY)
endforeach()

find_program(GZIP gzip REQUIRED)
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND "${GZIP}" -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()
