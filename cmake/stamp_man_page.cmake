# Writes a manual page that is installed: the page SOURCE from doc/ with VERSION added to the
# source name in its .TH line, so that the footer reads "Pellmor VERSION". Run when CMake
# configures, and again whenever SOURCE changes; OUTPUT is rewritten only when its text changes.
function(pellmor_stamp_man_page SOURCE OUTPUT VERSION)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${SOURCE}")
  file(READ "${SOURCE}" page)
  string(REGEX REPLACE "(^|\n)(\\.TH [A-Z-]+ 1 [^ \n]+) Pellmor " "\\1\\2 \"Pellmor ${VERSION}\" "
    stamped "${page}")
  if(stamped STREQUAL page)
    message(FATAL_ERROR "${SOURCE}: no '.TH NAME 1 DATE Pellmor ...' line to add the version to")
  endif()
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" written)
    if(written STREQUAL stamped)
      return()
    endif()
  endif()
  file(WRITE "${OUTPUT}" "${stamped}")
endfunction()
