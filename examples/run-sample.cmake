# Runs brimlow on a fresh copy of the sample board and shows the result.
#
#   cmake -DPROGRAM=path/to/brimlow -DSOURCE=examples/bbs -DBOARD=dir
#         [-DSHOW=ON|OFF] -P run-sample.cmake
#
# BOARD is emptied and filled with a copy of SOURCE, brimlow runs there as
# in a BBS event, and what it shows on the console is printed. With SHOW on (the
# default) the plain bulletin follows, turned from code page 437 into UTF-8
# by the host's iconv. Fails when brimlow ends with a status other than 0.
foreach(variable PROGRAM SOURCE BOARD)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "run-sample.cmake needs -D${variable}=...")
  endif()
endforeach()
if(NOT DEFINED SHOW)
  set(SHOW ON)
endif()

file(REMOVE_RECURSE "${BOARD}")
file(COPY "${SOURCE}/" DESTINATION "${BOARD}")

# The console is caught, standard output with it and in order: on a
# terminal brimlow would clear the screen. Each "\r" of the progress lines
# rewrites its line, so only the last text of a line is kept.
execute_process(
  COMMAND "${PROGRAM}"
  WORKING_DIRECTORY "${BOARD}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE console
  ERROR_VARIABLE console)
string(REGEX REPLACE "[^\n]*\r([^\r\n])" "\\1" console "${console}")
string(REPLACE "\r" "" console "${console}")
message("${console}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "brimlow ended with status ${status}")
endif()

if(SHOW)
  find_program(ICONV iconv)
  if(NOT ICONV)
    message(FATAL_ERROR "iconv is needed to show the bulletin")
  endif()
  execute_process(
    COMMAND "${ICONV}" -f CP437 -t UTF-8 BULLET01.ASC
    WORKING_DIRECTORY "${BOARD}"
    OUTPUT_VARIABLE bulletin
    RESULT_VARIABLE converted)
  if(NOT converted STREQUAL "0")
    message(FATAL_ERROR "iconv could not convert ${BOARD}/BULLET01.ASC")
  endif()
  string(REPLACE "\r" "" bulletin "${bulletin}")
  message("${bulletin}")
  message("The bulletins are BULLET01.ASC and BULLET01.ANS in ${BOARD}.\n"
          "Show the coloured one with\n"
          "  iconv -f CP437 -t UTF-8 ${BOARD}/BULLET01.ANS | less -R")
endif()
