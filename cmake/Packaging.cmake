# Debian packages made with CPack from the build tree (scripts/package, or the "package" target):
#
#   vendlink          the program, vlpkg and the files they ship (component "client")
#   vendlink-service  the vendor service with its systemd unit and system user ("service")
#
# Each install rule names its component (cmake/Install.cmake); a rule without one goes into the
# client. The libraries the programs link are found by dpkg-shlibdeps; what they load at run time
# (Qt's SVG plugins) is declared here.
set(_vl_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc)
set(_vl_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)

# A native package's changelog, its newest entry for this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog _vl_newest LIMIT_COUNT 1)
if(NOT _vl_newest MATCHES "^vendlink \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: its first entry is not for version "
                      "${PROJECT_VERSION}; add one")
endif()
add_custom_command(OUTPUT ${_vl_changelog}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/packaging/changelog
    -DOUTPUT=${_vl_changelog} -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
  COMMENT "Package changelog")
add_custom_target(package_changelog ALL DEPENDS ${_vl_changelog})

# vendlink_package_docs(component package): the copyright and changelog every package carries.
function(vendlink_package_docs component package)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${_vl_changelog}
    DESTINATION ${_vl_doc}/${package} COMPONENT ${component})
endfunction()
vendlink_package_docs(client vendlink)
# The user timer that sends the outbox at night: an example, turned on by the user (README).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd-user/vendlink-send-waiting.service
  ${PROJECT_SOURCE_DIR}/packaging/systemd-user/vendlink-send-waiting.timer
  DESTINATION ${_vl_doc}/vendlink/examples COMPONENT client)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vendlink.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME vendlink COMPONENT client)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vendlink)
set(CPACK_PACKAGE_VENDOR "Vendlink maintainers")
set(CPACK_PACKAGE_CONTACT "Vendlink maintainers <maintainers@users.noreply.c-seed-09728ea2.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${VENDLINK_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME vendlink)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION misc)
# The SVG icon engine and image plugin draw the program's pictures; nothing links them. Qt's X11
# platform plugin comes with libqt6gui6, its Wayland one with qt6-wayland (without it, Qt runs
# through XWayland). Liberation Sans stands in for Arial on printed pages. The Internet link checks
# the vendor service's certificate against the system's authorities (ca-certificates).
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "libqt6svg6, ca-certificates")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-wayland")
# The first line is the synopsis; CPack indents the others and marks the empty line.
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
  "support requests to the vendors of PC hardware and software
Vendlink keeps the user's contact record and composes support requests to a
vendor: problem reports with symptoms, description, attached files and a
system diagnostic file, How To questions, information requests, customer
feedback and product registrations. Vendor and product come from a local
vendor database. Each request is saved as a request package, shown as a
letter, printed if wished and sent to the vendor service.

The package also holds vlpkg, which inspects, extracts and builds request
packages for support staff and vendors.")

if(TARGET vendlink-service)
  vendlink_package_docs(service vendlink-service)
  # The site for nginx in front of serve --http, for the vendor to copy and adapt.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/nginx/vendlink-service.conf
    DESTINATION ${_vl_doc}/vendlink-service/nginx COMPONENT service
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CPACK_COMPONENTS_ALL service)
  set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME vendlink-service)
  set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
  # The maintainer scripts make the system user with adduser; deb-systemd-helper comes with the
  # essential init-system-helpers.
  set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "adduser")
  set(_vl_scripts ${PROJECT_SOURCE_DIR}/packaging/vendlink-service)
  set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
    ${_vl_scripts}/postinst ${_vl_scripts}/prerm ${_vl_scripts}/postrm)
  set(CPACK_COMPONENT_SERVICE_DESCRIPTION
    "vendor service that takes Vendlink support requests
The Vendlink vendor service takes the support requests that Vendlink users
send, over the modem lines bridged to it, through a LAN spool and over HTTPS
(itself, or behind nginx), answers each
with a confirmation number, and serves the vendor's replies and signed updates.
Its state is kept in SQLite under /var/lib/vendlink-service, owned by the
system user vendlink-service, as whom the systemd unit runs it.")
endif()

include(CPack)
