# One helper per test framework registers its programs with CTest, one CTest entry per test case
# so that a failure names its case.
include(GoogleTest)

# vendlink_add_gtest(name SOURCES a.cpp b.cpp [LIBS lib...] [LABELS label...])
# A GoogleTest program whose cases CTest lists one by one (label "core" unless LABELS says).
function(vendlink_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS core)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vendlink_core vendlink_test_support GTest::gtest GTest::gtest_main ${ARG_LIBS})
  vendlink_set_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VENDLINK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # The labels go on once the cases are listed: through gtest_discover_tests a list of them would
  # come apart into properties.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS [==[${ARG_LABELS}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# vendlink_add_qttest(name SOURCES a.cpp [LIBS lib...] [LABELS label...] [TIMEOUT seconds])
# A Qt Test program, run offscreen (label "gui" unless LABELS says). Once it is linked, the
# program lists its test functions (cmake/QtTestList.cmake) and CTest runs each on its own, as
# Class.function; a program with several test objects runs them with vl::test::ExecTestObjects so
# that each function is found in its own object.
function(vendlink_add_qttest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS gui)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/gui/support/qt_environment.cpp)
  target_link_libraries(${name} PRIVATE vendlink_gui_test_support ${ARG_LIBS})
  vendlink_set_warnings(${name})

  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DOUTPUT=${list_file}
      -P ${PROJECT_SOURCE_DIR}/cmake/QtTestList.cmake
    BYPRODUCTS ${list_file}
    VERBATIM)

  string(CONCAT properties "LABELS [==[${ARG_LABELS}]==] ENVIRONMENT "
    "[==[QT_QPA_PLATFORM=offscreen;VENDLINK_SOURCE_DIR=${PROJECT_SOURCE_DIR}]==]")
  if(ARG_TIMEOUT)
    string(APPEND properties " TIMEOUT ${ARG_TIMEOUT}")
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [==[${list_file}]==])\n"
    "  include([==[${list_file}]==])\n"
    "  set_tests_properties(\${_vl_qttests} PROPERTIES ${properties})\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
