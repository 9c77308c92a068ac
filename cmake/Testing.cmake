# One helper per test framework registers its programs with CTest.
include(GoogleTest)

# vendlink_add_gtest(name SOURCES a.cpp b.cpp [LIBS lib...])
# A GoogleTest program whose cases CTest lists one by one.
function(vendlink_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vendlink_core vendlink_test_support GTest::gtest GTest::gtest_main ${ARG_LIBS})
  vendlink_set_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS core ENVIRONMENT "VENDLINK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# vendlink_add_qttest(name SOURCES a.cpp [LIBS lib...])
# A Qt Test program, run offscreen.
function(vendlink_add_qttest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/gui/support/qt_environment.cpp)
  target_link_libraries(${name} PRIVATE vendlink_gui Qt6::Test vendlink_test_support ${ARG_LIBS})
  vendlink_set_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS gui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VENDLINK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
