# murmurel.exe's resources and the header fields Windows reads before it
# runs the program.
set(MURMUREL_AUTHOR "Olvane")
set(MURMUREL_COPYRIGHT "Copyright (C) 2026 Olvane")
set(MURMUREL_DESCRIPTION "Murmurel: TeamSpeak on the keyboard's LCD")
# "1.09" is major 1, minor 9: FILEVERSION 1,9,0,0. A leading zero must not
# reach the resource compiler, which would read it as octal.
math(EXPR MURMUREL_VERSION_MINOR_NUMBER "${PROJECT_VERSION_MINOR} + 0")
set(MURMUREL_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${MURMUREL_VERSION_MINOR_NUMBER},0,0")
set(MURMUREL_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${MURMUREL_VERSION_MINOR_NUMBER}.0.0")
# The application picture in every size (assets/app_icon.txt); the
# notification area takes its small sizes from the same resource.
set(MURMUREL_APP_ICON "${PROJECT_SOURCE_DIR}/assets/murmurel.ico")
set(MURMUREL_MANIFEST "${MURMUREL_GENERATED}/murmurel.manifest")
configure_file(${CMAKE_CURRENT_LIST_DIR}/murmurel.manifest.in ${MURMUREL_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/murmurel.rc.in ${MURMUREL_GENERATED}/murmurel.rc @ONLY)
target_sources(murmurel PRIVATE ${MURMUREL_GENERATED}/murmurel.rc)
set_source_files_properties(${MURMUREL_GENERATED}/murmurel.rc PROPERTIES
  OBJECT_DEPENDS "${MURMUREL_APP_ICON};${MURMUREL_MANIFEST}")

# The real minimum: it imports RegDeleteTreeW and, through the thread
# library, GetTickCount64, both new in Vista (6.0). No time stamp in the
# header, so two builds of one commit are the same bytes.
target_link_options(murmurel PRIVATE
  -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
  -Wl,--major-os-version,6 -Wl,--minor-os-version,0)
