# SPDX-License-Identifier: MIT
# The Debian package, made by CPack from this build tree: what `cmake --install` installs, at
# /usr, with the documents Debian asks for. `cmake --build BUILD --target deb` writes
# BUILD/package/morvent_<version>_<arch>.deb.

set(MORVENT_PACKAGE_MAINTAINER "" CACHE STRING
    "Maintainer of the Debian package, as Name <address> (default: from MORVENT_MAIL)")
set(MORVENT_APPSTREAM_ID "" CACHE STRING
    "AppStream id, the reverse of a domain you own and the name (default: invalid.morvent.Morvent)")
set(MORVENT_SCREENSHOTS_URL "" CACHE STRING
    "https address where docs/*.png are published (default: MORVENT_WEB/docs)")

# No address is made up: without one of the packager's own, .invalid (reserved by RFC 2606 to
# be no one's) says that there is none.
set(maintainer "${MORVENT_PACKAGE_MAINTAINER}")
if(NOT maintainer)
  if(MORVENT_MAIL)
    set(maintainer "The Morvent developers <${MORVENT_MAIL}>")
  else()
    set(maintainer "The Morvent developers <nobody@morvent.invalid>")
  endif()
endif()
set(MORVENT_APPSTREAM_ID_USED "${MORVENT_APPSTREAM_ID}")
if(NOT MORVENT_APPSTREAM_ID_USED)
  set(MORVENT_APPSTREAM_ID_USED invalid.morvent.Morvent)
endif()
set(screenshots "${MORVENT_SCREENSHOTS_URL}")
if(NOT screenshots)
  if(MORVENT_WEB)
    set(screenshots "${MORVENT_WEB}/docs")
  else()
    set(screenshots "https://morvent.invalid/docs")
  endif()
endif()
string(REGEX REPLACE "/+$" "" screenshots "${screenshots}")

# Dates of the last commit, so that the same sources make the same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE git_failed)
  if(NOT git_failed AND commit_time)
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  endif()
endif()
string(TIMESTAMP MORVENT_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP MORVENT_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

# The documents: the licence, Debian's changelog, and what software centres read.
string(REGEX REPLACE "^Copyright \\([Cc]\\) " "" MORVENT_COPYRIGHT_HOLDER "${MORVENT_COPYRIGHT}")
# Debian's copyright file names the years: the year of the sources, unless the line has one.
if(NOT MORVENT_COPYRIGHT_HOLDER MATCHES "[0-9][0-9][0-9][0-9]")
  string(TIMESTAMP year "%Y" UTC)
  set(MORVENT_COPYRIGHT_HOLDER "${year} ${MORVENT_COPYRIGHT_HOLDER}")
endif()
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
string(REGEX REPLACE "^MIT License\n\n" "" license "${license}")
string(REGEX REPLACE "\n+$" "" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(MORVENT_LICENSE_TEXT " ${license}")
set(MORVENT_PACKAGE_MAINTAINER_USED "${maintainer}")
set(MORVENT_SCREENSHOTS_URL_USED "${screenshots}")
configure_file(packaging/copyright.in packaging/copyright @ONLY)
configure_file(packaging/changelog.in packaging/changelog @ONLY)
if(MORVENT_WEB)
  set(MORVENT_APPSTREAM_HOMEPAGE "<url type=\"homepage\">${MORVENT_WEB}</url>")
else()
  set(MORVENT_APPSTREAM_HOMEPAGE "")
endif()
configure_file(packaging/morvent.metainfo.xml.in packaging/${MORVENT_APPSTREAM_ID_USED}.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morvent)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${MORVENT_APPSTREAM_ID_USED}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvent)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(MORVENT_WEB)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MORVENT_WEB}")
endif()
# What the binaries link, as dpkg-shlibdeps reads it from them; and what the window needs to be
# read in Japanese: Qt's own Japanese texts and a Japanese font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-ipafont-gothic | fonts-noto-cjk")
# The completion that the package installs is loaded by bash-completion.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "find the missing files of a numbered series in a folder
Morvent finds the gaps in a numbered series of files in one folder, such as
the frames of a render or the pages of a scan: for a prefix, a range of
numbers, a number of digits and a suffix, it lists every name of the series
that is not there. Its window is in Japanese; morvent-scan asks the same on
the command line, for scripts and servers, and finds the series of a folder
by itself.")
# With the Python module, a second package from the same run: python3-morvent, for the Python it
# was built for.
if(MORVENT_PYTHON)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified python)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME morvent)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-morvent)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS "${CPACK_DEBIAN_PACKAGE_RECOMMENDS}")
  unset(CPACK_DEBIAN_PACKAGE_RECOMMENDS)
  string(REGEX MATCH "^[0-9]+" python_major "${MORVENT_PYTHON_VERSION}")
  string(REGEX MATCH "[0-9]+$" python_minor "${MORVENT_PYTHON_VERSION}")
  math(EXPR python_next "${python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${MORVENT_PYTHON_VERSION}~), python3 (<< ${python_major}.${python_next})")
  set(CPACK_COMPONENT_UNSPECIFIED_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "find the missing files of a numbered series, in Python
The Python module morvent, on the engine of Morvent and morvent-scan: the
gaps of a numbered series of files in a folder (morvent.scan), every
numbered series of a folder or a tree (morvent.find_series), and frame sets
kept as runs (morvent.FrameSet), with the same answers as the command line,
for the pipelines of render and compositing studios.")
endif()
# Compresses the manual pages and the changelog in the staged tree, as Debian's policy asks.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/debian_policy.cmake")
include(CPack)

add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  DEPENDS morvent morvent-scan $<$<BOOL:${MORVENT_PYTHON}>:morvent_python>
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Making the Debian package in ${CMAKE_BINARY_DIR}/package"
  VERBATIM)
