# SPDX-License-Identifier: MIT
# Run by CPack on the staged tree before it is packed: manual pages and the changelog are
# compressed with gzip -9n (no name, no time stamp), as Debian's policy asks.
# The staged tree is usr/ itself, or one usr/ for each package of a run that makes several.
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(pages ${staged})
list(FILTER pages INCLUDE REGEX "/usr/share/man/.*\\.1$")
set(changelogs ${staged})
list(FILTER changelogs INCLUDE REGEX "/usr/share/doc/[^/]+/changelog$")
foreach(file IN LISTS pages changelogs)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()
