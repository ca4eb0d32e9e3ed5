# didu_target_warnings(<target>...)
#
# The project's warning set, per target so that a parent project's flags and a consumer's
# own targets are never touched. DIDU_WERROR turns every warning into an error.
include_guard(GLOBAL)

function(didu_target_warnings)
  foreach(target IN LISTS ARGN)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
      target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
      if(DIDU_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
      endif()
    endif()
  endforeach()
endfunction()
