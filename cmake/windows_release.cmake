# The install rules of the Windows release archive. In the Windows build
# tree,
#
#   cmake --install . --component windows --prefix DIR
#
# fills DIR with brimlow.exe; the README as README.txt, the manual page
# rendered as plain text, brimlow.txt, the changelog as CHANGELOG.txt and
# the licence as LICENSE.txt, all with CR LF line ends; the pictures the
# README shows, at the README's own paths to them, docs/sample-bulletin.png
# and docs/sample-template.png; and the sample board,
# sample-board/USERS.BBS and sample-board/BRIMLOW.CTL with its templates
# (TOP10.CTL, TOP10ANS.TPL, TOP10AVT.TPL), in a folder of its own (and its RemoteAccess 2 twin in sample-board-ra2/)
# so that copying brimlow.exe's folder into a board
# never replaces its user file. packaging/release zips DIR as
# brimlow-<version>-windows-<arch>.zip.
#
# The archive holds the component "windows" only, so install rules made for
# other hosts' packages stay out of it.
install(TARGETS brimlow RUNTIME DESTINATION . COMPONENT windows)
install(FILES docs/sample-bulletin.png docs/sample-template.png DESTINATION docs
        COMPONENT windows)
install(FILES examples/bbs/USERS.BBS examples/bbs/BRIMLOW.CTL examples/bbs/TOP10.CTL
              examples/bbs/TOP10ANS.TPL examples/bbs/TOP10AVT.TPL
        DESTINATION sample-board COMPONENT windows)
install(FILES examples/bbs-ra2/USERS.BBS examples/bbs-ra2/USERSPB.BBS
              examples/bbs-ra2/BRIMLOW.CTL
        DESTINATION sample-board-ra2 COMPONENT windows)
install(CODE "
  set(BRIMLOW_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(BRIMLOW_MAN_PAGE \"${PROJECT_BINARY_DIR}/brimlow.1\")
  set(BRIMLOW_TEXT_DIR \"${PROJECT_BINARY_DIR}/release-texts\")"
  COMPONENT windows)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/windows_release_texts.cmake
  COMPONENT windows)
