# The install rules of the Windows release archive. In the Windows build
# tree,
#
#   cmake --install . --component windows --prefix DIR
#
# fills DIR with brimlow.exe, the README as README.txt, the manual page
# rendered as plain text, brimlow.txt, the licence as LICENSE.txt and the
# sample control file BRIMLOW.CTL, all texts with CR LF line ends.
# packaging/release zips DIR as brimlow-<version>-windows-<arch>.zip.
#
# The archive holds the component "windows" only, so install rules made for
# other hosts' packages stay out of it.
install(TARGETS brimlow RUNTIME DESTINATION . COMPONENT windows)
install(CODE "
  set(BRIMLOW_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(BRIMLOW_MAN_PAGE \"${PROJECT_BINARY_DIR}/brimlow.1\")
  set(BRIMLOW_TEXT_DIR \"${PROJECT_BINARY_DIR}/release-texts\")"
  COMPONENT windows)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/windows_release_texts.cmake
  COMPONENT windows)
