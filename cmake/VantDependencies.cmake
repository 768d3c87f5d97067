# The library's build dependencies: zlib, threads and the SimpleIni header.
# Each missing one stops the configure step with its name and the Debian
# package that provides it, instead of a compile error later on.

# vant_find_package(<name> <debian-package> [find_package arguments...])
macro(vant_find_package name debian)
  find_package(${name} ${ARGN})
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "VantEngineTools needs ${name}, which was not found "
                        "(Debian package ${debian}; or set ${name}_ROOT to its prefix)")
  endif()
endmacro()

vant_find_package(ZLIB zlib1g-dev)
vant_find_package(Threads libc6-dev)

# SimpleIni is a single header; the library reads and writes INI files with it.
find_path(VANT_SIMPLEINI_INCLUDE_DIR SimpleIni.h PATH_SUFFIXES simpleini)
if(NOT VANT_SIMPLEINI_INCLUDE_DIR)
  message(FATAL_ERROR "VantEngineTools needs SimpleIni.h, which was not found "
                      "(Debian package libsimpleini-dev; or set VANT_SIMPLEINI_INCLUDE_DIR to its folder)")
endif()
add_library(VantSimpleIni INTERFACE)
target_include_directories(VantSimpleIni SYSTEM INTERFACE ${VANT_SIMPLEINI_INCLUDE_DIR})
