# Project-wide warning flags for our own targets.
function(zolta_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
