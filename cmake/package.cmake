# The Debian package (make deb): CPack's DEB generator over the install
# rules, with the layout and metadata Debian's policy asks for: the manual
# page compressed with gzip -9n, the bash completion, the copyright file in
# machine-readable form and the Debian changelog, a stripped program and the
# library dependencies found by dpkg-shlibdeps.
find_program(GZIP_PROGRAM gzip REQUIRED)
# The package is built with --mqtt; dpkg-shlibdeps then adds libmosquitto1
# to its dependencies.
if(NOT ZELKTRACE_HAVE_MQTT)
  message(FATAL_ERROR "make deb builds --mqtt, which needs libmosquitto (apt-get install libmosquitto-dev)")
endif()
set(ZELKTRACE_DEB_DIR ${PROJECT_BINARY_DIR}/deb)
set(ZELKTRACE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/zelktrace)

add_custom_command(
  OUTPUT ${ZELKTRACE_DEB_DIR}/zelktrace.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELKTRACE_DEB_DIR}
  COMMAND ${GZIP_PROGRAM} -9n -c ${PROJECT_SOURCE_DIR}/doc/zelktrace.1 > ${ZELKTRACE_DEB_DIR}/zelktrace.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/zelktrace.1
  VERBATIM)
add_custom_command(
  OUTPUT ${ZELKTRACE_DEB_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELKTRACE_DEB_DIR}
  COMMAND ${GZIP_PROGRAM} -9n -c ${PROJECT_SOURCE_DIR}/dist/debian/changelog > ${ZELKTRACE_DEB_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/debian/changelog
  VERBATIM)
add_custom_command(
  OUTPUT ${ZELKTRACE_DEB_DIR}/copyright
  COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${ZELKTRACE_DEB_DIR}/copyright
          -P ${PROJECT_SOURCE_DIR}/cmake/debian-copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/debian-copyright.cmake
  VERBATIM)
add_custom_target(deb_files ALL DEPENDS
  ${ZELKTRACE_DEB_DIR}/zelktrace.1.gz ${ZELKTRACE_DEB_DIR}/changelog.gz ${ZELKTRACE_DEB_DIR}/copyright)

install(FILES ${ZELKTRACE_DEB_DIR}/zelktrace.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# A native package: its Debian changelog is the changelog.
install(FILES ${ZELKTRACE_DEB_DIR}/changelog.gz ${ZELKTRACE_DEB_DIR}/copyright DESTINATION ${ZELKTRACE_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelktrace)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zelktrace developers <zelktrace@users.noreply.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decode ZELK JSON trace reports into a live AX.25 monitor trace")
# CPack puts the summary first and indents the rest.
set(CPACK_PACKAGE_DESCRIPTION "Packet-radio nodes that speak ZELK describe every AX.25 frame they handle
as a JSON trace report. zelktrace receives such reports as UDP datagrams
or from an MQTT broker, or reads them on standard input, and prints one
readable monitor trace per report: the AX.25 frame summary, the NET/ROM
network and transport layers, NODES and INP3 routing, IP and ARP, with
filters, colour by direction and a capture file.")
include(CPack)
