# The Windows package: a ZIP with one folder holding murmurel.exe, its three
# icons and a read-me on installing it. Build it with
#   cmake --build --preset windows && cpack --config build/windows/CPackConfig.cmake -B build/windows/package
# Only the Windows build installs anything: the Linux build is for
# development and the demo.
if(NOT WIN32)
  return()
endif()

install(TARGETS murmurel RUNTIME DESTINATION .)
install(FILES
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/icon_high_volume.ico
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/chan.ico
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ts.ico
  DESTINATION .)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Murmurel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "Murmurel-${PROJECT_VERSION}-win32")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Without the debug information the build keeps for the tests.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TeamSpeak on the keyboard's LCD")
# Only the applet's own files, none of the test programs or stand-ins.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Murmurel;ALL;/")
include(CPack)
