# Packages made by CPack from an installed build:
#   Linux:   two Debian packages, libvantenginetools1 (the shared library and
#            the tools) and libvantenginetools-dev (headers, link library,
#            CMake and pkg-config files), with their dependencies computed by
#            dpkg-shlibdeps;
#   Windows: one zip archive with the DLL, the import library, the headers,
#            the CMake files and the tools.
# `cpack -G DEB` (or `cpack -G ZIP`) in the build folder writes them.

set(VANT_PACKAGE_CONTACT "VantEngineTools developers <vantenginetools@example.org>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME VantEngineTools)
set(CPACK_PACKAGE_VENDOR "VantEngineTools developers")
set(CPACK_PACKAGE_CONTACT "${VANT_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY VantEngineTools)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Library and tools")
set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "Development files")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_RELEASE "")

  set(vant_runtime libvantenginetools${PROJECT_VERSION_MAJOR})
  set(vant_dev libvantenginetools-dev)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${vant_runtime})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"utility library of the Vant game engine
VantEngineTools is the shared utility library of the Vant game engine and of
the tools around it: log files, bounded strings, checksums, containers, the
index library resource archive, string tables, text definition files, the
game clock and profiler, and network message payloads.

This package holds the shared library and the command-line tools vantdex
(resource archives), vantprof (profile data files) and vantstr (string
tables).")
  # The shared library is registered by dpkg's ldconfig trigger.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${vant_dev})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${vant_runtime} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"utility library of the Vant game engine - development files
VantEngineTools is the shared utility library of the Vant game engine and of
the tools around it.

This package holds the C++17 headers, the link library, the CMake package
(find_package(VantEngineTools)) and the pkg-config file.")

  # Each Debian package carries its copyright file and changelog. They are
  # part of the packages only: a plain `cmake --install` leaves them out.
  find_program(VANT_GZIP gzip)
  if(VANT_GZIP)
    # (SOURCE_DATE_EPOCH, when set, fixes the date for reproducible packages)
    string(TIMESTAMP vant_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
                   ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
    execute_process(COMMAND ${VANT_GZIP} -9nf ${PROJECT_BINARY_DIR}/debian/changelog
                    RESULT_VARIABLE vant_gzip_rc)
    if(NOT vant_gzip_rc EQUAL 0)
      message(FATAL_ERROR "gzip failed on ${PROJECT_BINARY_DIR}/debian/changelog")
    endif()
    foreach(component runtime development)
      string(TOUPPER ${component} upper)
      set(pkg ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
      install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
              DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${pkg}
              COMPONENT ${component} EXCLUDE_FROM_ALL)
    endforeach()
  endif()
endif()

include(CPack)
