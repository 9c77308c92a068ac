# VENDLINK_SANITIZE=address;undefined instruments everything built after this point.
if(VENDLINK_SANITIZE)
  string(REPLACE ";" "," _vl_san "${VENDLINK_SANITIZE}")
  add_compile_options(-fsanitize=${_vl_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_vl_san})
endif()
