# The library's build dependencies: zlib and threads.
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
