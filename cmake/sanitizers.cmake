# ZOLTA_SANITIZE="address;undefined" or "thread" instruments every target.
if(ZOLTA_SANITIZE)
  string(REPLACE ";" "," _san "${ZOLTA_SANITIZE}")
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${_san})
  if("undefined" IN_LIST ZOLTA_SANITIZE)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
