# Warnings are errors on both compilers; applied per target with
# murmurel_warnings(target) so third-party code keeps its own flags.
function(murmurel_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
endfunction()
