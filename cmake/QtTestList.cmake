# Run as a script after a Qt Test program is linked (cmake -P): asks the program for its test
# functions (-datatags prints "Class function [tag]" per line) and writes OUTPUT, which CTest
# includes: one entry per function, named Class.function as GoogleTest's cases are, and the list of
# them in _vl_qttests.
#   -DPROGRAM=path -DOUTPUT=file
cmake_minimum_required(VERSION 3.25)
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${PROGRAM}" -datatags
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -datatags failed (${status}):\n${listing}${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(seen)
set(script "")
foreach(line IN LISTS lines)
  # A data-driven function prints a line per row; its rows run together in one entry.
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_:]*) ([A-Za-z_][A-Za-z0-9_]*)( |$)")
    continue()
  endif()
  set(function "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "^.*::" "" class "${CMAKE_MATCH_1}")
  set(test "${class}.${function}")
  if(test IN_LIST seen)
    continue()
  endif()
  list(APPEND seen "${test}")
  string(APPEND script "add_test([==[${test}]==] [==[${PROGRAM}]==] [==[${function}]==])\n")
endforeach()
if(NOT seen)
  message(FATAL_ERROR "${PROGRAM} lists no test functions:\n${listing}${errors}")
endif()
string(APPEND script "set(_vl_qttests")
foreach(test IN LISTS seen)
  string(APPEND script " [==[${test}]==]")
endforeach()
string(APPEND script ")\n")
file(WRITE "${OUTPUT}" "${script}")
