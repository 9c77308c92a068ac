# VENDLINK_FUZZ=ON builds the libFuzzer targets (clang only). Everything built after this point is
# instrumented for coverage. vendlink_add_fuzzer(name SOURCES a.cpp [LIBS lib...] [CORPUS dir])
# adds a target linked with libFuzzer, whose seed corpus is tests/fuzz/corpus/<name>/ (or CORPUS),
# puts it in ${PROJECT_BINARY_DIR}/fuzz/, registers a CTest replay of its seeds (label "fuzz"),
# and lists it in ${PROJECT_BINARY_DIR}/fuzzers.txt (name, program, corpus; tab-separated), which
# .ci/fuzz reads. The target "fuzzers" builds them all.
if(VENDLINK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VENDLINK_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  file(WRITE ${PROJECT_BINARY_DIR}/fuzzers.txt "")
  add_custom_target(fuzzers)
endif()

function(vendlink_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_CORPUS)
    set(ARG_CORPUS ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vendlink_core ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  vendlink_set_warnings(${name})
  add_dependencies(fuzzers ${name})
  add_test(NAME ${name}_seeds COMMAND ${name} -runs=0 ${ARG_CORPUS})
  set_tests_properties(${name}_seeds PROPERTIES LABELS fuzz)
  file(APPEND ${PROJECT_BINARY_DIR}/fuzzers.txt
       "${name}\t${PROJECT_BINARY_DIR}/fuzz/${name}\t${ARG_CORPUS}\n")
endfunction()
