# Writes the Debian copyright file (machine-readable format) from LICENSE:
# its "Copyright (c) ..." line gives the holder, the text after it the
# license, which Debian calls Expat (the MIT license).
#
# Usage: cmake -DLICENSE=path -DOUTPUT=path -P debian-copyright.cmake
file(READ ${LICENSE} text)
if(NOT text MATCHES "Copyright \\([cC]\\) ([^\n]*)\n(.*)$")
  message(FATAL_ERROR "${LICENSE} has no \"Copyright (c)\" line")
endif()
set(holder ${CMAKE_MATCH_1})
set(body ${CMAKE_MATCH_2})
string(STRIP "${body}" body)
# One space before every line of the text, and " ." for an empty one.
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " body "${body}")
file(WRITE ${OUTPUT}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zelktrace

Files: *
Copyright: ${holder}
License: Expat
 ${body}
")
