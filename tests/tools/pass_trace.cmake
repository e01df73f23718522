# murmurel_pass_trace (Linux): the applet's passes in a seeded scenario as
# text, for scripts/ab-compare.sh. Kept in its own file so that the script
# can build the same tool in a checkout of an older commit.
add_executable(murmurel_pass_trace ${CMAKE_CURRENT_LIST_DIR}/pass_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/temp_folder.cpp)
murmurel_warnings(murmurel_pass_trace)
target_include_directories(murmurel_pass_trace PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(murmurel_pass_trace PRIVATE
  murmurel_app murmurel_lcdsim_control murmurel_platform)
add_dependencies(murmurel_pass_trace TSRemote lcdmanager_sim)
if(TARGET murmurel_icons)
  add_dependencies(murmurel_pass_trace murmurel_icons)
endif()
