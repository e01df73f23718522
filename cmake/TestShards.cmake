# A GoogleTest program run as several CTest tests, each with its share of
# the program's tests (GoogleTest's own sharding: test i of the filtered
# list runs in shard i mod SHARDS). The programs mostly wait (on applets
# they start, sockets, timeouts), so the shards run side by side with
# ctest -j: the same tests, each still once, in a fraction of the time.
#   murmurel_add_test_shards(NAME name SHARDS n COMMAND program args...
#     [PROPERTIES prop value ...])
# makes name_1of<n> ... name_<n>of<n>; COST (seconds for the whole) is
# divided among them. `ctest -R name` still runs them all.
function(murmurel_add_test_shards)
  cmake_parse_arguments(PARSE_ARGV 0 shard "" "NAME;SHARDS" "COMMAND;PROPERTIES")
  set(properties ${shard_PROPERTIES})
  list(FIND properties COST at)
  if(at GREATER -1)
    math(EXPR value_at "${at} + 1")
    list(GET properties ${value_at} cost)
    math(EXPR cost "(${cost} + ${shard_SHARDS} - 1) / ${shard_SHARDS}")
    list(REMOVE_AT properties ${value_at})
    list(INSERT properties ${value_at} ${cost})
  endif()
  math(EXPR last "${shard_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(test ${shard_NAME}_${number}of${shard_SHARDS})
    add_test(NAME ${test} COMMAND ${shard_COMMAND})
    set_tests_properties(${test} PROPERTIES ${properties})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${shard_SHARDS}" "GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
