# Every target of the project builds with these warnings; VENDLINK_WERROR (on in CI and in the
# project's scripts, off by default so that packagers with newer compilers are not stopped) makes
# them errors.
option(VENDLINK_WERROR "Treat warnings as errors" OFF)

function(vendlink_set_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
    -Wformat=2)
  if(VENDLINK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports false positives deep inside libstdc++ at -O2 (PR 105651 and friends).
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-stringop-overflow -Wno-array-bounds)
  endif()
endfunction()
