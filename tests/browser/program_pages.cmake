# cmake -DPROGRAM=... -DSOURCE_DIR=... -DWORK_DIR=... -DPAGES_DIR=... -P
#
# Runs the program on copies of the sample board and puts the web pages it
# writes into PAGES_DIR, named after the descriptions of
# tests/browser/program that hold what they must show:
#
#   program-sample-board.html  the sample's own BRIMLOW.CTL with an HTML line
#   program-colours.html       one colour rule each, -U 10
foreach(variable PROGRAM SOURCE_DIR WORK_DIR PAGES_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "program_pages.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${PAGES_DIR})

# run_board(NAME CONTROL_TEXT ARGUMENTS...)
function(run_board name control)
  set(board ${WORK_DIR}/${name})
  file(MAKE_DIRECTORY ${board})
  file(COPY ${SOURCE_DIR}/examples/bbs/USERS.BBS DESTINATION ${board})
  file(WRITE ${board}/BRIMLOW.CTL "${control}")
  execute_process(COMMAND ${PROGRAM} ${ARGN}
                  WORKING_DIRECTORY ${board}
                  RESULT_VARIABLE status
                  OUTPUT_VARIABLE output
                  ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "${name}: the program ended with ${status}: ${output}")
  endif()
  file(COPY_FILE ${board}/BULLET01.HTM ${PAGES_DIR}/${name}.html)
endfunction()

file(READ ${SOURCE_DIR}/examples/bbs/BRIMLOW.CTL sample_control)
run_board(program-sample-board "${sample_control}HTML\r\n")
run_board(program-colours
  "FRAME 3\r\nTITLE1 13\r\nTITLE2 99\r\nUSERS 6\r\nBACKGROUND 2\r\nHTML\r\n" -U 10)
