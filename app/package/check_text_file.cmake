# cmake -DFILE=... [-DFIRST_LINE=...] -P check_text_file.cmake
# Fails unless every line of FILE ends in CR LF (none bare LF, none bare
# CR), the file ends with a line end, and its first line is FIRST_LINE when
# given.
file(READ "${FILE}" hex HEX)
if(hex STREQUAL "")
  message(FATAL_ERROR "${FILE}: empty or missing")
endif()
# Byte by byte (two hex digits each), so a match never straddles bytes:
# the CR and LF bytes in order must be CR LF pairs and nothing else.
string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${hex}")
list(FILTER bytes INCLUDE REGEX "^0[ad]$")
list(JOIN bytes "" controls)
string(REGEX REPLACE "0d0a" "" stray "${controls}")
string(LENGTH "${controls}" length)
math(EXPR good "${length} / 4")
if(NOT stray STREQUAL "")
  message(FATAL_ERROR "${FILE}: a line end that is not CR LF")
endif()
if(NOT hex MATCHES "0d0a$")
  message(FATAL_ERROR "${FILE}: does not end with CR LF")
endif()
if(DEFINED FIRST_LINE AND NOT FIRST_LINE STREQUAL "")
  file(STRINGS "${FILE}" lines LIMIT_COUNT 1)
  string(REGEX REPLACE "\r$" "" first "${lines}")
  if(NOT first STREQUAL FIRST_LINE)
    message(FATAL_ERROR "${FILE}: first line \"${first}\", not \"${FIRST_LINE}\"")
  endif()
endif()
message(STATUS "${FILE}: CR LF throughout (${good} lines)")
