# Every Linux test runs with folders of its own for what the applet keeps
# (settings, log, lock and quit request), under
# build/<preset>/test-home/<test>, so a test that forgets to choose its own
# never reaches the user's, nor another test's running beside it (the
# shards of one program run at once). Tests that need fresh folders still
# make them; these are the floor.
set(MURMUREL_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
if(NOT WIN32)
  file(MAKE_DIRECTORY ${MURMUREL_TEST_HOME})
  # The applet uses only folders no one else may write.
  file(CHMOD ${MURMUREL_TEST_HOME} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()

# Called at the end of each CMakeLists.txt that adds tests.
function(murmurel_own_test_folders)
  if(WIN32)
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    set(home ${MURMUREL_TEST_HOME}/${test})
    foreach(part config state run)
      file(MAKE_DIRECTORY ${home}/${part})
      file(CHMOD ${home}/${part} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    endforeach()
    file(CHMOD ${home} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
      "XDG_CONFIG_HOME=${home}/config"
      "XDG_STATE_HOME=${home}/state"
      "XDG_RUNTIME_DIR=${home}/run")
  endforeach()
endfunction()

# A test program's own code is compiled without optimisation in every
# preset: optimising (and, in the sanitizer builds, instrumenting) the
# expansion of thousands of assertions took most of each build's time, and
# the code under test keeps its preset's flags. For the same reason
# UndefinedBehaviorSanitizer checks the code under test and not the tests'
# own (a third of a test file's compile in the linux-asan preset);
# AddressSanitizer instruments both.
function(murmurel_test_code target)
  target_compile_options(${target} PRIVATE -O0)
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*undefined")
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()
