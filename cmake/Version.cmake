# Every program of ours carries its version in an ELF note section, .vlversion, where a program of
# the system Vendlink comes from keeps a version resource (src/core/platform/version_note.h has the
# layout). The four numbers are the project's major, minor and patch version and
# VENDLINK_BUILD_NUMBER, which packagers and CI set.
#
# vendlink_stamp_programs() adds the note to every executable target of the project. The top-level
# CMakeLists.txt calls it last, so a program added anywhere is stamped without asking for it.
set(VENDLINK_BUILD_NUMBER 0 CACHE STRING "Build number stamped into every program (0 to 65535)")

function(_vendlink_version_bytes number out)
  if(NOT "${number}" MATCHES "^[0-9]+$" OR number GREATER 65535)
    message(FATAL_ERROR "Version numbers are 0 to 65535; got '${number}'")
  endif()
  math(EXPR low "${number} % 256")
  math(EXPR high "${number} / 256")
  set(${out} "${low}, ${high}" PARENT_SCOPE)
endfunction()

function(_vendlink_programs_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  foreach(sub ${subdirs})
    _vendlink_programs_in(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vendlink_stamp_programs)
  set(numbers ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
      ${VENDLINK_BUILD_NUMBER})
  set(desc)
  foreach(number ${numbers})
    if("${number}" STREQUAL "")
      set(number 0)
    endif()
    _vendlink_version_bytes(${number} bytes)
    list(APPEND desc "${bytes}")
  endforeach()
  list(JOIN desc ", " VENDLINK_VERSION_NOTE_BYTES)
  set(source ${PROJECT_BINARY_DIR}/generated/version_note.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_note.cpp.in ${source} @ONLY)
  add_library(vendlink_version_note OBJECT ${source})
  vendlink_set_warnings(vendlink_version_note)

  _vendlink_programs_in(${PROJECT_SOURCE_DIR} programs)
  foreach(program ${programs})
    target_sources(${program} PRIVATE $<TARGET_OBJECTS:vendlink_version_note>)
  endforeach()
endfunction()
