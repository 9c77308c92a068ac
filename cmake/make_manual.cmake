# cmake -DSOURCE=page.N.md -DOUTPUT=page.N.gz -DCONVERTER=go-md2man -DVERSION=x.y.z -P make_manual.cmake
# The Markdown source may name the version as @VERSION@. The page is compressed the way Debian
# ships manual pages (gzip.cmake).
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE} text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
set(markdown ${OUTPUT}.md)
set(roff ${OUTPUT}.roff)
file(WRITE ${markdown} "${text}")
execute_process(COMMAND ${CONVERTER} -in ${markdown} -out ${roff} RESULT_VARIABLE converted)
if(NOT converted EQUAL 0)
  message(FATAL_ERROR "${CONVERTER} could not convert ${SOURCE}")
endif()
set(INPUT ${roff})
include(${CMAKE_CURRENT_LIST_DIR}/gzip.cmake)
file(REMOVE ${markdown} ${roff})
