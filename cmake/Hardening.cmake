# The hardening Debian builds its programs with: fortified C library calls where the optimiser
# can see the sizes, stack protection, and a global offset table that is read-only once the
# program has started (relro with bindnow). Sanitizer builds leave fortification to the sanitizers.
add_compile_options(-fstack-protector-strong -fno-ident)
add_link_options(-Wl,-z,relro -Wl,-z,now)
if(NOT VENDLINK_SANITIZE AND NOT VENDLINK_FUZZ)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
