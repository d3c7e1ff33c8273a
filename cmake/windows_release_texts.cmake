# Installs the README and the manual page as DOS text files; run by the
# install step of the Windows release archive. The manual page is optional:
# without it, or without groff to render it, the archive has none.
file(MAKE_DIRECTORY "${BRIMLOW_TEXT_DIR}")

function(brimlow_install_dos_text text name)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${BRIMLOW_TEXT_DIR}/${name}" "${text}")
  file(INSTALL "${BRIMLOW_TEXT_DIR}/${name}"
       DESTINATION "${CMAKE_INSTALL_PREFIX}")
endfunction()

file(READ "${BRIMLOW_SOURCE_DIR}/README.md" readme)
brimlow_install_dos_text("${readme}" README.txt)

set(manual "${BRIMLOW_SOURCE_DIR}/man/brimlow.1")
find_program(BRIMLOW_GROFF groff)
if(NOT EXISTS "${manual}")
  message(STATUS "No manual page at ${manual}: the archive has none")
elseif(NOT BRIMLOW_GROFF)
  message(WARNING "groff not found: the archive has no manual page")
else()
  # Plain ASCII at 78 columns: no overstriking, no escape sequences.
  execute_process(
    COMMAND "${BRIMLOW_GROFF}" -t -man -Tascii -rLL=78n -P-c -P-b -P-u
            "${manual}"
    OUTPUT_VARIABLE page
    RESULT_VARIABLE status
    ERROR_QUIET)
  if(status EQUAL 0 AND NOT page STREQUAL "")
    brimlow_install_dos_text("${page}" brimlow.txt)
  else()
    message(WARNING "groff could not render ${manual}: the archive has none")
  endif()
endif()
