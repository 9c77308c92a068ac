# The program is built in layers, each a library target that links only the layers below it. A
# layer's headers are reachable only through its own include directory: a folder in the build tree
# that links to the layer's source folders and nothing else. So an include of a higher layer's
# header does not build, even though every source lives under src/.
#
# vendlink_layer(target FOLDERS core/a core/b ... [DEPENDS lower-layer-or-library ...])
# The target must exist; FOLDERS are below src/.
function(vendlink_layer target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEPENDS" ${ARGN})
  set(stage ${PROJECT_BINARY_DIR}/layers/${target})
  foreach(folder ${ARG_FOLDERS})
    get_filename_component(parent ${stage}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${stage}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${stage}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${stage})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  vendlink_set_warnings(${target})
endfunction()
