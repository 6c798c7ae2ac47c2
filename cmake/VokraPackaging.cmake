# The release packages: on Linux, `cpack -G DEB` in the build directory
# gives vokra_<version>_<arch>.deb holding everything the install rules
# install; in the Windows build, `cpack` gives vokra-<version>-win64.zip with
# vokra.exe, the licence and the README.

# The maintainer is the one who signs the latest changelog entry, so the
# package and its changelog name the same person.
file(STRINGS "${PROJECT_SOURCE_DIR}/docs/changelog" vokra_signature
     REGEX "^ -- .+ <[^>]+>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- (.+ <[^>]+>)  .*$" "\\1" vokra_changelog_maintainer
       "${vokra_signature}")
if(NOT vokra_changelog_maintainer MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "docs/changelog: no maintainer in its first signature line")
endif()
set(VOKRA_MAINTAINER "${vokra_changelog_maintainer}"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME vokra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Vokra developers")
set(CPACK_PACKAGE_CONTACT "${VOKRA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make HTML pages smaller in place")
# Debian shows the long description as written: keep its lines short.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vokra rewrites HTML pages, one file or a whole directory tree, in a"
  "single forward pass: it drops redundant whitespace, line breaks and"
  "quotes, compacts inline scripts, and on request removes comments and"
  "rewrites tags. It can keep a backup of every page and restore it later."
  "The package also holds the engine as a library for C and C++"
  "programs (libvokra.so.1 and libvokra.a) with its headers, a CMake"
  "package and a pkg-config file.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "vokra-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VOKRA_MAINTAINER}")
# dpkg-shlibdeps reads the libraries the binary really links (libc and the
# C++ runtime) and writes their versions into Depends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libvokra.so.1: a shlibs file, so packages built against it depend on
# this one, and the ldconfig trigger, which Debian wants instead of
# maintainer scripts that call ldconfig.
if(NOT WIN32)
  file(WRITE "${PROJECT_BINARY_DIR}/debian/shlibs"
       "libvokra ${PROJECT_VERSION_MAJOR} vokra (>= ${PROJECT_VERSION})\n")
  file(WRITE "${PROJECT_BINARY_DIR}/debian/triggers" "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      "${PROJECT_BINARY_DIR}/debian/shlibs;${PROJECT_BINARY_DIR}/debian/triggers")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
