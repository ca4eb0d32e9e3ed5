# Sanitizer and fuzzing instrumentation for every target of this project (directory scope:
# a parent project that includes this one is left untouched).
include_guard(GLOBAL)

# ThreadSanitizer cannot share a program with AddressSanitizer, which the fuzz build uses too.
foreach(asan_option DIDU_SANITIZE DIDU_BUILD_FUZZ)
  if(DIDU_SANITIZE_THREAD AND ${asan_option})
    message(FATAL_ERROR "DIDU_SANITIZE_THREAD and ${asan_option} exclude each other: ThreadSanitizer cannot "
                        "run in the same program as AddressSanitizer; use a separate build directory for each")
  endif()
endforeach()

if(DIDU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(DIDU_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(DIDU_BUILD_FUZZ)
  # Instrument the library for coverage; only the fuzz targets link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
