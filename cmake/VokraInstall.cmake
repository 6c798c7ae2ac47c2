# Install rules: the tool, its manual page, and the library that other
# programs find with find_package(vokra) or pkg-config.
#
# The engine target used by the tool is built with link-time optimization,
# whose objects only the same compiler version can link; a library meant for
# other programs must hold ordinary machine code. So the installed libraries
# are built again, without link-time optimization, from the sources of the
# engine, the file layer, the command line's run and the C interface:
# libvokra.a, and (not on Windows) libvokra.so.1, which exports only the
# functions of the two public headers.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vokra_library_sources)
foreach(part IN ITEMS vokra_optimizer vokra_files vokra_cli_lib vokra_capi)
  get_target_property(part_dir ${part} SOURCE_DIR)
  get_target_property(part_sources ${part} SOURCES)
  list(TRANSFORM part_sources PREPEND "${part_dir}/")
  list(APPEND vokra_library_sources ${part_sources})
endforeach()

# Programs outside the tree include <vokra/optimizer.h> and <vokra/vokra.h>;
# the build tree gets a copy of the C++ header under that name so the
# targets mean the same in both.
get_target_property(vokra_engine_dir vokra_optimizer SOURCE_DIR)
set(vokra_public_header "${vokra_engine_dir}/optimizer.h")
set(vokra_c_header "${PROJECT_SOURCE_DIR}/include/vokra/vokra.h")
configure_file("${vokra_public_header}"
               "${PROJECT_BINARY_DIR}/include/vokra/optimizer.h" COPYONLY)

find_package(Threads REQUIRED)
add_library(vokra_objects OBJECT ${vokra_library_sources})
set_target_properties(vokra_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(vokra_objects PRIVATE ${PROJECT_SOURCE_DIR}
                           ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(vokra_objects PRIVATE VOKRA_VERSION="${PROJECT_VERSION}")

set(vokra_library_includes
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

add_library(vokra_library STATIC $<TARGET_OBJECTS:vokra_objects>)
add_library(vokra::optimizer ALIAS vokra_library)
set_target_properties(vokra_library PROPERTIES
  OUTPUT_NAME vokra
  EXPORT_NAME optimizer)
target_include_directories(vokra_library INTERFACE ${vokra_library_includes})
target_link_libraries(vokra_library INTERFACE Threads::Threads)
# The C++ header needs std::string_view; the library itself is built as C++20.
target_compile_features(vokra_library INTERFACE cxx_std_17)
set(vokra_installed_libraries vokra_library)

if(NOT WIN32)
  add_library(vokra_shared SHARED $<TARGET_OBJECTS:vokra_objects>)
  add_library(vokra::vokra ALIAS vokra_shared)
  set_target_properties(vokra_shared PROPERTIES
    OUTPUT_NAME vokra
    EXPORT_NAME vokra
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LINK_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/vokra.map")
  target_link_options(vokra_shared PRIVATE
    "-Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/vokra.map")
  if(NOT VOKRA_SANITIZE AND NOT VOKRA_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    # The sanitizers' runtimes come with the program, not the library.
    target_link_options(vokra_shared PRIVATE -Wl,--no-undefined)
  endif()
  target_link_libraries(vokra_shared PRIVATE Threads::Threads)
  target_include_directories(vokra_shared INTERFACE ${vokra_library_includes})
  list(APPEND vokra_installed_libraries vokra_shared)
endif()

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
install(FILES "${vokra_public_header}" "${vokra_c_header}"
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vokra)
install(TARGETS ${vokra_installed_libraries} EXPORT vokraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Unspecified)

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

# The .pc file names its directories as plain paths, as Debian wants. It is
# written when installing, so that it names the prefix installed to (the
# one given to cmake --install, or the package's).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(vokra_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
  set(vokra_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(vokra_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(vokra_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
install(CODE "
  set(vokra_pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(vokra_pc_libdir [[${vokra_pc_libdir}]])
  set(vokra_pc_includedir [[${vokra_pc_includedir}]])
  set(PROJECT_VERSION ${PROJECT_VERSION})
  configure_file([[${CMAKE_CURRENT_LIST_DIR}/vokra.pc.in]]
                 [[${PROJECT_BINARY_DIR}/pkgconfig/vokra.pc]] @ONLY)
")
install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/vokra.pc"
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# cmake --build . --target uninstall removes what the last install put in
# place, as listed in install_manifest.txt.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DVOKRA_MANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_CURRENT_LIST_DIR}/VokraUninstall.cmake
  VERBATIM)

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
