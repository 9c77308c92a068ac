# cmake -DINPUT=file -DOUTPUT=file.gz -P gzip.cmake
# Compressed as Debian ships documentation: gzip -9n, no name or time stamp, so that the same
# input always makes the same file.
cmake_minimum_required(VERSION 3.25)
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND gzip -9n -c ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip could not compress ${INPUT}")
endif()
