# How a program of ours is installed: the executable into bin/, its manual page (Markdown kept
# beside the program's sources, made into a man page by go-md2man) into share/man/, and a test
# that the program's --help and its manual page name the same options and commands.
#
#   vendlink_install_program(vlpkg MANUAL vlpkg.1.md)
#   vendlink_install_program(vendlink-service COMPONENT service MANUAL vendlink-service.8.md)
#
# COMPONENT is the package the program goes into (cmake/Packaging.cmake): client (the default,
# the package "vendlink") or service ("vendlink-service").
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME client)

# What the program ships is read by every user of an installation, whatever the umask of the
# build or of the install: folders 0755, files 0644 (programs 0755), in the installed
# share/vendlink/ as in the build tree's share/. (The files the program makes for one user are
# private; these are not.)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(VENDLINK_SHIPPED_FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# vendlink_shipped_folders(dir...): folders of the build tree's share/, made before anything is
# built into them, 0755 whatever the umask.
function(vendlink_shipped_folders)
  foreach(dir ${ARGN})
    file(MAKE_DIRECTORY ${dir})
    file(CHMOD ${dir} DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  endforeach()
endfunction()

# A rule's COMPONENT, the client's when it names none.
macro(_vendlink_component)
  if(NOT ARG_COMPONENT)
    set(ARG_COMPONENT ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME})
  endif()
endmacro()

find_program(VENDLINK_GO_MD2MAN go-md2man)
if(NOT VENDLINK_GO_MD2MAN)
  message(FATAL_ERROR "go-md2man is needed to make the manual pages (apt-get install go-md2man; "
                      "scripts/setup installs it)")
endif()
if(VENDLINK_BUILD_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()

# vendlink_manual(page.N.md [COMPONENT c] [PROGRAM target] [HELP_MAY_LACK command...])
# The page's name and section come from its file name. With PROGRAM, a test compares the
# program's --help with the page; HELP_MAY_LACK names commands the page describes that this build
# of the program leaves out.
function(vendlink_manual source)
  cmake_parse_arguments(ARG "" "COMPONENT;PROGRAM" "HELP_MAY_LACK" ${ARGN})
  _vendlink_component()
  get_filename_component(src ${source} ABSOLUTE)
  get_filename_component(file ${src} NAME)
  if(NOT file MATCHES "^(.+)\\.([1-8])\\.md$")
    message(FATAL_ERROR "${source}: a manual page's source is named NAME.SECTION.md")
  endif()
  set(page ${CMAKE_MATCH_1})
  set(section ${CMAKE_MATCH_2})
  set(out ${PROJECT_BINARY_DIR}/man/man${section}/${page}.${section}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${src} -DOUTPUT=${out} -DCONVERTER=${VENDLINK_GO_MD2MAN}
      -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/make_manual.cmake
    DEPENDS ${src} ${PROJECT_SOURCE_DIR}/cmake/make_manual.cmake ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
    COMMENT "Manual page ${page}(${section})")
  add_custom_target(manual_${page} ALL DEPENDS ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT ${ARG_COMPONENT})
  set_property(GLOBAL APPEND PROPERTY VENDLINK_MANUALS ${out})
  if(ARG_PROGRAM AND VENDLINK_BUILD_TESTS)
    set(may_lack)
    foreach(command ${ARG_HELP_MAY_LACK})
      list(APPEND may_lack --may-lack ${command})
    endforeach()
    add_test(NAME help_matches_manual_${page}
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/e2e/help_matches_manual.py
        $<TARGET_FILE:${ARG_PROGRAM}> ${src} ${may_lack})
    set_tests_properties(help_matches_manual_${page} PROPERTIES LABELS e2e
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# vendlink_install_program(target [COMPONENT c] [MANUAL page.N.md] [HELP_MAY_LACK command...])
function(vendlink_install_program target)
  cmake_parse_arguments(ARG "" "COMPONENT;MANUAL" "HELP_MAY_LACK" ${ARGN})
  _vendlink_component()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${ARG_COMPONENT})
  if(ARG_MANUAL)
    vendlink_manual(${ARG_MANUAL} COMPONENT ${ARG_COMPONENT} PROGRAM ${target}
      HELP_MAY_LACK ${ARG_HELP_MAY_LACK})
  endif()
endfunction()

# vendlink_install_shipped(target [SUBDIR dir] [LINK_IN folder-of-share/vendlink])
# A program the program ships rather than one for the user's PATH (the collector): installed into
# <libdir>/vendlink[/SUBDIR], where a package's own compiled programs belong, and, with LINK_IN,
# named by a relative link in share/vendlink/<folder>, where start-up looks for the files it puts
# into Main.
# A program that finds its helpers beside itself resolves the link first (/proc/self/exe).
function(vendlink_install_shipped target)
  cmake_parse_arguments(ARG "" "SUBDIR;LINK_IN;COMPONENT" "" ${ARGN})
  _vendlink_component()
  set(dir ${CMAKE_INSTALL_LIBDIR}/vendlink)
  if(ARG_SUBDIR)
    set(dir ${dir}/${ARG_SUBDIR})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${dir} COMPONENT ${ARG_COMPONENT})
  if(ARG_LINK_IN)
    if(IS_ABSOLUTE ${CMAKE_INSTALL_DATADIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
      message(FATAL_ERROR "vendlink_install_shipped needs a relative datadir and libdir")
    endif()
    set(link_dir ${CMAKE_INSTALL_DATADIR}/vendlink/${ARG_LINK_IN})
    file(RELATIVE_PATH to /prefix/${link_dir} /prefix/${dir})
    install(CODE "
      set(_name \"$<TARGET_FILE_NAME:${target}>\")
      set(_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link_dir}/\${_name}\")
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link_dir}\")
      file(CHMOD \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link_dir}\"
        DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
      message(STATUS \"Installing: \${_link} -> ${to}/\${_name}\")
      file(CREATE_LINK \"${to}/\${_name}\" \"\${_link}\" SYMBOLIC)"
      COMPONENT ${ARG_COMPONENT})
  endif()
endfunction()
