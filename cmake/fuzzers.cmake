# ZOLTA_BUILD_FUZZERS=ON: the toolkit gets libFuzzer coverage hooks plus ASan and UBSan,
# and every fuzz/*.cpp is linked as a libFuzzer program. Needs clang (libFuzzer ships with it).
option(ZOLTA_BUILD_FUZZERS "Build the libFuzzer targets under fuzz/ (clang only)" OFF)
if(ZOLTA_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZOLTA_BUILD_FUZZERS needs clang; use the 'fuzz' preset")
  endif()
  if(ZOLTA_SANITIZE)
    message(FATAL_ERROR "ZOLTA_BUILD_FUZZERS brings its own sanitizers; leave ZOLTA_SANITIZE empty")
  endif()
  # A UBSan report must stop the run, or the fuzzer would not count it as a finding. Only
  # pointer-overflow reports go on, so that fuzz/ubsan.supp can drop RapidJSON's first push
  # onto an empty stack (null plus an offset, in its headers); halt_on_error=1 in the runs'
  # UBSAN_OPTIONS stops on every other one.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fsanitize-recover=pointer-overflow -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()
