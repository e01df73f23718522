# The Windows package: a ZIP with one folder holding murmurel.exe
# (stripped), its three icons, README.txt, LICENSE.txt and
# THIRD-PARTY-NOTICES.txt. Build it with `make package` (or
# `cmake --build --preset windows && cpack --preset windows`):
# build/windows/package/Murmurel-<version>-win32.zip.
# The read-me is made from the project's version, with Windows line ends.
# Only the Windows build installs anything: the Linux build is for
# development and the demo.
if(NOT WIN32)
  return()
endif()

string(LENGTH "Murmurel ${PROJECT_VERSION}" MURMUREL_TITLE_LENGTH)
string(REPEAT "=" ${MURMUREL_TITLE_LENGTH} MURMUREL_README_UNDERLINE)
set(MURMUREL_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${MURMUREL_PACKAGE_FILES}/README.txt
  @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${MURMUREL_PACKAGE_FILES}/LICENSE.txt
  NEWLINE_STYLE CRLF)
configure_file(${CMAKE_CURRENT_LIST_DIR}/THIRD-PARTY-NOTICES.txt
  ${MURMUREL_PACKAGE_FILES}/THIRD-PARTY-NOTICES.txt NEWLINE_STYLE CRLF)

# Stripped here rather than by CPack: strip writes the current time into
# the PE header unless SOURCE_DATE_EPOCH says otherwise, and the package's
# program must be the same bytes in every build of one commit.
set(MURMUREL_PACKAGE_EXE ${MURMUREL_PACKAGE_FILES}/murmurel.exe)
add_custom_command(OUTPUT ${MURMUREL_PACKAGE_EXE}
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
          ${CMAKE_STRIP} -o ${MURMUREL_PACKAGE_EXE} $<TARGET_FILE:murmurel>
  DEPENDS murmurel
  COMMENT "Stripping murmurel.exe for the package")
add_custom_target(murmurel_package_exe ALL DEPENDS ${MURMUREL_PACKAGE_EXE})

install(PROGRAMS ${MURMUREL_PACKAGE_EXE} DESTINATION .)
install(FILES
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/icon_high_volume.ico
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/chan.ico
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ts.ico
  ${MURMUREL_PACKAGE_FILES}/README.txt
  ${MURMUREL_PACKAGE_FILES}/LICENSE.txt
  ${MURMUREL_PACKAGE_FILES}/THIRD-PARTY-NOTICES.txt
  DESTINATION .)

# The installer beside the ZIP: build/windows/package/Murmurel-<version>-win32.msi,
# made with wixl (msitools) by make_msi.py, which also makes it the same
# bytes in every build. Built by default wherever wixl is installed
# (scripts/install-deps.sh installs it); without it, said once here.
string(REGEX REPLACE "^0*([0-9])" "\\1" MURMUREL_MSI_MINOR "${PROJECT_VERSION_MINOR}")
set(MURMUREL_MSI_VERSION "${PROJECT_VERSION_MAJOR}.${MURMUREL_MSI_MINOR}.0")
# Never changes: it is how an upgrade finds the installed Murmurel.
set(MURMUREL_MSI_UPGRADE_CODE "979B90E6-BC3E-4C3B-9585-D59870383D90")
# One product code per version (a name-based UUID): another version is a
# major upgrade, a rebuild of the same version is the same product.
string(UUID MURMUREL_MSI_PRODUCT_CODE NAMESPACE ${MURMUREL_MSI_UPGRADE_CODE}
  NAME "Murmurel ${MURMUREL_MSI_VERSION}" TYPE SHA1 UPPER)
configure_file(${CMAKE_CURRENT_LIST_DIR}/murmurel.wxs.in ${MURMUREL_PACKAGE_FILES}/murmurel.wxs
  @ONLY)
set(MURMUREL_MSI ${CMAKE_BINARY_DIR}/package/Murmurel-${PROJECT_VERSION}-win32.msi)
set(MURMUREL_MSI_FILES
  ${MURMUREL_PACKAGE_EXE}
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/icon_high_volume.ico
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/chan.ico
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ts.ico
  ${MURMUREL_PACKAGE_FILES}/README.txt
  ${MURMUREL_PACKAGE_FILES}/LICENSE.txt
  ${MURMUREL_PACKAGE_FILES}/THIRD-PARTY-NOTICES.txt
  ${PROJECT_SOURCE_DIR}/assets/murmurel.ico)
add_custom_command(OUTPUT ${MURMUREL_MSI}
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/make_msi.py
          ${MURMUREL_PACKAGE_FILES}/murmurel.wxs ${MURMUREL_MSI} ${MURMUREL_MSI_FILES}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_msi.py ${MURMUREL_PACKAGE_FILES}/murmurel.wxs
          ${MURMUREL_MSI_FILES} murmurel_package_exe murmurel_icons
  COMMENT "Making the installer Murmurel-${PROJECT_VERSION}-win32.msi")
find_program(MURMUREL_WIXL wixl)
find_program(MURMUREL_MSIBUILD msibuild)
execute_process(COMMAND /usr/bin/python3 -c "import olefile"
  RESULT_VARIABLE MURMUREL_OLEFILE_MISSING OUTPUT_QUIET ERROR_QUIET)
if(MURMUREL_WIXL AND MURMUREL_MSIBUILD AND MURMUREL_OLEFILE_MISSING EQUAL 0)
  add_custom_target(murmurel_msi ALL DEPENDS ${MURMUREL_MSI})
  # Under Wine in a prefix of its own: install, upgrade, uninstall.
  if(MURMUREL_BUILD_TESTS)
    add_test(NAME package_msi_install_upgrade_uninstall
      COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/msi-e2e.sh ${MURMUREL_MSI}
              ${MURMUREL_PACKAGE_FILES}/murmurel.wxs ${CMAKE_CURRENT_LIST_DIR}/make_msi.py
              ${MURMUREL_MSI_FILES})
    set_tests_properties(package_msi_install_upgrade_uninstall PROPERTIES
      LABELS package TIMEOUT 240 COST 25)
  endif()
else()
  message(STATUS "wixl, msibuild or Python's olefile not found (wixl, msitools, "
    "python3-olefile): no installer is made")
endif()

# The read-me and the licence texts as Notepad on an old Windows needs
# them: CRLF only; the read-me's title carries the project's version.
if(MURMUREL_BUILD_TESTS)
  foreach(name README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
    add_test(NAME package_${name}_is_crlf_text
      COMMAND ${CMAKE_COMMAND} -DFILE=${MURMUREL_PACKAGE_FILES}/${name}
              "-DFIRST_LINE=$<$<STREQUAL:${name},README.txt>:Murmurel ${PROJECT_VERSION}>"
              -P ${CMAKE_CURRENT_LIST_DIR}/check_text_file.cmake)
    set_tests_properties(package_${name}_is_crlf_text PROPERTIES LABELS unit)
  endforeach()
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Murmurel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "Murmurel-${PROJECT_VERSION}-win32")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES OFF)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "TeamSpeak on the keyboard's LCD")
# Only the applet's own files, none of the test programs or stand-ins.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Murmurel;ALL;/")
include(CPack)
