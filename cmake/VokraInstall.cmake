# Install rules: the tool, its manual page, and the engine as a library that
# other programs find with find_package(vokra) or pkg-config.
#
# The engine target used by the tool is built with link-time optimization,
# whose objects only the same compiler version can link; a library meant for
# other programs must hold ordinary machine code. So the installed library is
# its own target, vokra_library, built from the engine's sources without
# link-time optimization, and named libvokra.a.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_target_property(vokra_engine_dir vokra_optimizer SOURCE_DIR)
get_target_property(vokra_engine_sources vokra_optimizer SOURCES)
list(TRANSFORM vokra_engine_sources PREPEND "${vokra_engine_dir}/")

# Programs outside the tree include <vokra/optimizer.h>; the build tree gets
# a copy of the header under that name so the target means the same in both.
set(vokra_public_header "${vokra_engine_dir}/optimizer.h")
configure_file("${vokra_public_header}"
               "${PROJECT_BINARY_DIR}/include/vokra/optimizer.h" COPYONLY)

add_library(vokra_library STATIC ${vokra_engine_sources})
add_library(vokra::optimizer ALIAS vokra_library)
set_target_properties(vokra_library PROPERTIES
  OUTPUT_NAME vokra
  EXPORT_NAME optimizer
  POSITION_INDEPENDENT_CODE ON)
target_include_directories(vokra_library
  PRIVATE ${PROJECT_SOURCE_DIR}
  INTERFACE $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The header needs std::string_view; the library itself is built as C++20.
target_compile_features(vokra_library INTERFACE cxx_std_17)

install(TARGETS vokra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32)
  # The Windows package is unpacked by hand: licence and README at its top.
  install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/README.md"
          DESTINATION .)
endif()
# The manual page and the changelog go in compressed, as Debian wants them
# (gzip -n, so the same sources give the same bytes).
find_program(VOKRA_GZIP gzip)
if(VOKRA_GZIP AND NOT WIN32)
  foreach(doc IN ITEMS vokra.1 changelog)
    add_custom_command(
      OUTPUT "${PROJECT_BINARY_DIR}/${doc}.gz"
      COMMAND ${VOKRA_GZIP} -9 -n -c "${PROJECT_SOURCE_DIR}/docs/${doc}"
              > "${PROJECT_BINARY_DIR}/${doc}.gz"
      DEPENDS "${PROJECT_SOURCE_DIR}/docs/${doc}"
      VERBATIM)
  endforeach()
  add_custom_target(vokra_docs ALL
    DEPENDS "${PROJECT_BINARY_DIR}/vokra.1.gz" "${PROJECT_BINARY_DIR}/changelog.gz")
  install(FILES "${PROJECT_BINARY_DIR}/vokra.1.gz"
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES "${PROJECT_BINARY_DIR}/changelog.gz"
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES "${PROJECT_SOURCE_DIR}/docs/vokra.1"
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES "${PROJECT_SOURCE_DIR}/docs/changelog"
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES "${vokra_public_header}"
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vokra)
install(TARGETS vokra_library EXPORT vokraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(vokra_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vokra)
install(EXPORT vokraTargets NAMESPACE vokra:: FILE vokraTargets.cmake
        DESTINATION ${vokra_cmake_dir})
configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/vokraConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/vokraConfig.cmake"
  INSTALL_DESTINATION ${vokra_cmake_dir})
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/vokraConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/vokraConfig.cmake"
              "${PROJECT_BINARY_DIR}/vokraConfigVersion.cmake"
        DESTINATION ${vokra_cmake_dir})

# The .pc file finds its prefix from its own place, so the same file serves
# any install prefix and the Debian package.
file(RELATIVE_PATH vokra_pc_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" vokra_pc_prefix "${vokra_pc_prefix}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/vokra.pc.in"
               "${PROJECT_BINARY_DIR}/vokra.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/vokra.pc"
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The licence, in the machine-readable form Debian expects of a package's
# copyright file (MIT is "Expat" there).
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" vokra_licence)
string(REGEX REPLACE "^MIT License\n\n(Copyright[^\n]*)\n\n" "" vokra_licence_body
       "${vokra_licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" vokra_copyright_line
       "${vokra_licence}")
set(vokra_copyright_holder "${CMAKE_MATCH_1}")
string(STRIP "${vokra_licence_body}" vokra_licence_body)
string(REGEX REPLACE "\n\n" "\n.\n" vokra_licence_body "${vokra_licence_body}")
string(REGEX REPLACE "\n" "\n " vokra_licence_body "${vokra_licence_body}")
file(WRITE "${PROJECT_BINARY_DIR}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: vokra

Files: *
Copyright: ${vokra_copyright_holder}
License: Expat
 ${vokra_licence_body}
")
install(FILES "${PROJECT_BINARY_DIR}/copyright"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
