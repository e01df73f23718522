# The system's header-only JSON library (Debian's nlohmann-json3-dev), for
# the Remote Apps simulator, the tests and the fuzz targets: the product
# reads and writes JSON with its own code (teamspeak/clients/ts5/json_*),
# which the tests and the JSON fuzz target check against this library.
# The cross build must not see /usr/include as a whole (its C library
# headers are not Windows'), so both builds get a folder in the build tree
# that holds only a link to that one library's headers.
set(MURMUREL_JSON_HEADERS /usr/include/nlohmann)
if(NOT EXISTS ${MURMUREL_JSON_HEADERS}/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (make deps)")
endif()
set(MURMUREL_JSON_DIR ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${MURMUREL_JSON_DIR})
file(CREATE_LINK ${MURMUREL_JSON_HEADERS} ${MURMUREL_JSON_DIR}/nlohmann SYMBOLIC)
add_library(murmurel_json INTERFACE)
target_include_directories(murmurel_json SYSTEM INTERFACE ${MURMUREL_JSON_DIR})
# Only explicit get<>() conversions, so a value of the wrong type never
# turns into another silently.
target_compile_definitions(murmurel_json INTERFACE JSON_USE_IMPLICIT_CONVERSIONS=0)
# Without its stream support and without exceptions, as the simulator and
# the tests were built when the program used it too: messages are parsed
# from and dumped to strings, every read asks the value's type first,
# parsing is asked not to throw, dumps replace bytes that are not UTF-8, and
# a throw left anywhere ends the program at once. The same for every target
# that links it, so no two parts of one program see different definitions
# of the library's classes.
target_compile_definitions(murmurel_json INTERFACE JSON_NO_IO)
target_compile_definitions(murmurel_json INTERFACE JSON_NOEXCEPTION)
