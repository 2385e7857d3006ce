# Read by cpack when it packs (CPACK_PROJECT_CONFIG_FILE): the package's
# Depends field from dpkg-shlibdeps, run on the program for the package's
# architecture.
#
# A cross build has its target's libraries from Debian's cross packages
# (libc6-arm64-cross and the like), under /usr/TRIPLET/lib, where
# dpkg-shlibdeps does not look by itself (it expects the target's own
# packages installed under multiarch): -l names that directory, and
# DEB_HOST_ARCH makes it take the target's objdump and library format.
# The cross packages' shlibs and symbols files name the target's packages
# by the cross names: libc6:arm64 or libgcc-s1-arm64-cross, from the same
# sources and versions as libc6 and libgcc-s1 of arm64 itself. In a
# package of that architecture both mean the plain names, which are what
# the package must depend on.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
set(work ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/debian)
# dpkg-shlibdeps reads the package's architecture from debian/control.
file(WRITE ${work}/debian/control "Source: zelktrace\n\nPackage: zelktrace\nArchitecture: ${arch}\n")
set(search "")
if(CPACK_ZELKTRACE_CROSS_LIBDIR)
  set(search -l${CPACK_ZELKTRACE_CROSS_LIBDIR})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C DEB_HOST_ARCH=${arch}
          dpkg-shlibdeps ${search} -O ${CPACK_ZELKTRACE_PROGRAM}
  WORKING_DIRECTORY ${work}
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
# The one warning expected: the program is read from the build, not from
# the package's staging directory (it is the same program, unstripped).
string(REGEX REPLACE "[^\n]*warning: binaries to analyze should already be installed[^\n]*\n?" "" errors "${errors}")
if(NOT status EQUAL 0 OR NOT output MATCHES "shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies for ${CPACK_ZELKTRACE_PROGRAM} (${arch}): ${errors}")
endif()
if(errors)
  message(WARNING "dpkg-shlibdeps: ${errors}")
endif()
set(depends "${CMAKE_MATCH_1}")
string(REGEX REPLACE "-${arch}-cross( |,|$)" "\\1" depends "${depends}")
string(REGEX REPLACE ":${arch}( |,|$)" "\\1" depends "${depends}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
message(STATUS "Depends (dpkg-shlibdeps, ${arch}): ${depends}")
