# SPDX-License-Identifier: MIT
# morvent_c_string(OUT VALUE): VALUE written as the inside of a C string literal, so that a
# build setting holding a quote, a backslash or a line break still compiles to the same text.
function(morvent_c_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
