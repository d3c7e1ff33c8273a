# Installs the texts of the Windows release archive as DOS text files; run
# by the install step of the component "windows". The manual page is
# rendered with groff: without it the install fails, since an archive
# without its manual page is no release.
file(MAKE_DIRECTORY "${BRIMLOW_TEXT_DIR}")

function(brimlow_install_dos_text text name)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${BRIMLOW_TEXT_DIR}/${name}" "${text}")
  file(INSTALL "${BRIMLOW_TEXT_DIR}/${name}"
       DESTINATION "${CMAKE_INSTALL_PREFIX}")
endfunction()

foreach(pair "README.md=README.txt" "CHANGELOG.md=CHANGELOG.txt"
             "LICENSE=LICENSE.txt")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  file(READ "${BRIMLOW_SOURCE_DIR}/${source}" text)
  brimlow_install_dos_text("${text}" "${name}")
endforeach()

find_program(BRIMLOW_GROFF groff)
if(NOT BRIMLOW_GROFF)
  message(FATAL_ERROR "groff is needed to render the manual page as brimlow.txt")
endif()
# Plain ASCII at 78 columns: no overstriking, no escape sequences.
execute_process(
  COMMAND "${BRIMLOW_GROFF}" -t -man -Tascii -rLL=78n -P-c -P-b -P-u
          "${BRIMLOW_MAN_PAGE}"
  OUTPUT_VARIABLE page
  ERROR_VARIABLE messages
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR page STREQUAL "")
  message(FATAL_ERROR "groff could not render ${BRIMLOW_MAN_PAGE}: ${messages}")
endif()
brimlow_install_dos_text("${page}" brimlow.txt)
