# The Debian package (make deb): CPack's DEB generator over the install
# rules, with the layout and metadata Debian's policy asks for: the manual
# page compressed with gzip -9n, the bash completion, the copyright file in
# machine-readable form, the Debian changelog, the README and the example
# stream, the systemd unit and the logrotate file (a conffile), a stripped
# program and the library dependencies found by dpkg-shlibdeps. A cross
# build (toolchain file from cmake/) makes the package of its target's
# Debian architecture.
find_program(GZIP_PROGRAM gzip REQUIRED)
find_program(DPKG_ARCHITECTURE_PROGRAM dpkg-architecture REQUIRED)
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND ${DPKG_ARCHITECTURE_PROGRAM} -t ${CROSS_TRIPLET} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE ZELKTRACE_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ZELKTRACE_DEB_LIBDIR /usr/${CROSS_TRIPLET}/lib)
  # The target's own libmosquitto, from Debian's multiarch packages.
  set(mosquitto_package "libmosquitto-dev:${ZELKTRACE_DEB_ARCH}")
  set(mosquitto_install "dpkg --add-architecture ${ZELKTRACE_DEB_ARCH}; apt-get update; apt-get install ${mosquitto_package}")
else()
  execute_process(COMMAND ${DPKG_ARCHITECTURE_PROGRAM} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE ZELKTRACE_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ZELKTRACE_DEB_LIBDIR "")
  set(mosquitto_package libmosquitto-dev)
  set(mosquitto_install "apt-get install ${mosquitto_package}")
endif()
# The package is built with --mqtt; dpkg-shlibdeps then adds libmosquitto1
# to its dependencies.
if(NOT ZELKTRACE_HAVE_MQTT)
  message(FATAL_ERROR "make deb builds --mqtt, which needs libmosquitto for ${ZELKTRACE_DEB_ARCH} (${mosquitto_install})")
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
  OUTPUT ${ZELKTRACE_DEB_DIR}/README.md.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELKTRACE_DEB_DIR}
  COMMAND ${GZIP_PROGRAM} -9n -c ${PROJECT_SOURCE_DIR}/README.md > ${ZELKTRACE_DEB_DIR}/README.md.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md
  VERBATIM)
add_custom_command(
  OUTPUT ${ZELKTRACE_DEB_DIR}/copyright
  COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${ZELKTRACE_DEB_DIR}/copyright
          -P ${PROJECT_SOURCE_DIR}/cmake/debian-copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/debian-copyright.cmake
  VERBATIM)
add_custom_target(deb_files ALL DEPENDS
  ${ZELKTRACE_DEB_DIR}/zelktrace.1.gz ${ZELKTRACE_DEB_DIR}/changelog.gz ${ZELKTRACE_DEB_DIR}/copyright
  ${ZELKTRACE_DEB_DIR}/README.md.gz)

install(FILES ${ZELKTRACE_DEB_DIR}/zelktrace.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# A native package: its Debian changelog is the changelog.
install(FILES ${ZELKTRACE_DEB_DIR}/changelog.gz ${ZELKTRACE_DEB_DIR}/copyright DESTINATION ${ZELKTRACE_DOCDIR})
# Over 4 KiB, so compressed as policy asks; the example stream stays as it
# is, so that `zelktrace < /usr/share/doc/zelktrace/examples/traffic.json`
# runs straight from the package.
install(FILES ${ZELKTRACE_DEB_DIR}/README.md.gz DESTINATION ${ZELKTRACE_DOCDIR})
install(FILES examples/traffic.json DESTINATION ${ZELKTRACE_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelktrace)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# With DESTDIR staging (below), cpack installs under this prefix.
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zelktrace developers <zelktrace@users.noreply.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZELKTRACE_DEB_ARCH})
# The unit and the logrotate file go outside the prefix (/lib, /etc): CPack
# stages them through DESTDIR, never on this machine's own /etc.
set(CPACK_SET_DESTDIR ON)
# Library dependencies: cmake/debian-depends.cmake runs dpkg-shlibdeps at
# packing time, against the cross libraries for a cross build.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian-depends.cmake)
set(CPACK_ZELKTRACE_PROGRAM ${PROJECT_BINARY_DIR}/zelktrace)
set(CPACK_ZELKTRACE_CROSS_LIBDIR "${ZELKTRACE_DEB_LIBDIR}")
# daemon-reload after install and removal, the running instances stopped on
# removal and restarted on upgrade; the logrotate file is the admin's to edit.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/dist/debian/conffiles ${PROJECT_SOURCE_DIR}/dist/debian/postinst
    ${PROJECT_SOURCE_DIR}/dist/debian/prerm ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decode ZELK JSON trace reports into a live AX.25 monitor trace")
# CPack puts the summary first and indents the rest.
set(CPACK_PACKAGE_DESCRIPTION "Packet-radio nodes that speak ZELK describe every AX.25 frame they handle
as a JSON trace report. zelktrace receives such reports as UDP datagrams
or from an MQTT broker, or reads them on standard input, and prints one
readable monitor trace per report: the AX.25 frame summary, the NET/ROM
network and transport layers, NODES and INP3 routing, IP and ARP, with
filters, colour by direction and a capture file.")
include(CPack)
