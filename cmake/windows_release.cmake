# The release archive of the Windows program. In the Windows build tree,
#
#   cpack -G ZIP
#
# gives brimlow-<version>-win64.zip: brimlow.exe, the README as README.txt
# and, when man/brimlow.1 exists at packaging time, the manual page rendered
# as plain text, brimlow.txt. Both texts have CR LF line ends.
#
# The archive holds the component "windows" only, so install rules made for
# other hosts' packages stay out of it.
install(TARGETS brimlow RUNTIME DESTINATION . COMPONENT windows)
install(CODE "
  set(BRIMLOW_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(BRIMLOW_TEXT_DIR \"${PROJECT_BINARY_DIR}/release-texts\")"
  COMPONENT windows)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/windows_release_texts.cmake
  COMPONENT windows)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME brimlow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "QuickBBS top users bulletin generator")
set(CPACK_PACKAGE_FILE_NAME brimlow-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};brimlow;windows;/")
include(CPack)
