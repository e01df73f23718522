# The poll and the voice-client interface (teamspeak/, not clients/) know no
# concrete client and nothing of the application: the choice between the
# clients is app/'s. Fails, naming the line, when a file there includes one.
# cmake -DSOURCE_DIR=<project> -P poll_layer.cmake
file(GLOB layer_files "${SOURCE_DIR}/teamspeak/*.h" "${SOURCE_DIR}/teamspeak/*.cpp")
if(NOT layer_files)
  message(FATAL_ERROR "no files under ${SOURCE_DIR}/teamspeak/")
endif()
set(offences "")
foreach(path IN LISTS layer_files)
  file(STRINGS "${path}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(teamspeak/clients/|app/)")
  foreach(line IN LISTS includes)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${path}")
    string(APPEND offences "\n  ${name}: ${line}")
  endforeach()
endforeach()
list(LENGTH layer_files checked)
if(offences)
  message(FATAL_ERROR "below the poll, a concrete client or the application is included:${offences}")
endif()
message(STATUS "${checked} files of the poll's layer include no concrete client")
