# Writes the manual page that is installed: the page from doc/ with the project's version added
# to the source name in its .TH line, so that the footer reads "Pellmor VERSION". Run with
# cmake -DSOURCE=... -DOUTPUT=... -DVERSION=... -P stamp_man_page.cmake.
file(READ "${SOURCE}" page)
string(REGEX REPLACE "(^|\n)(\\.TH PELLMOR 1 [^ \n]+) Pellmor " "\\1\\2 \"Pellmor ${VERSION}\" "
  stamped "${page}")
if(stamped STREQUAL page)
  message(FATAL_ERROR "${SOURCE}: no '.TH PELLMOR 1 DATE Pellmor ...' line to add the version to")
endif()
file(WRITE "${OUTPUT}" "${stamped}")
