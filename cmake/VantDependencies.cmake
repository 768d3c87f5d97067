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

# vant_find_cli11(): the tools' command-line parser, CLI11::CLI11. It is
# header-only and the same for every target, so a cross build takes the
# build machine's copy (libcli11-dev) too: only its CLI/ folder, copied into
# the build tree, since the machine's /usr/include would hide the target's
# own C headers.
macro(vant_find_cli11)
  if(NOT TARGET CLI11::CLI11 AND NOT CMAKE_CROSSCOMPILING)
    find_package(CLI11 CONFIG QUIET)
  endif()
  if(NOT TARGET CLI11::CLI11)
    if(CMAKE_CROSSCOMPILING)
      find_path(VANT_CLI11_INCLUDE_DIR CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH)
    else()
      find_path(VANT_CLI11_INCLUDE_DIR CLI/CLI.hpp)
    endif()
    if(NOT VANT_CLI11_INCLUDE_DIR)
      message(FATAL_ERROR "The tools need CLI11 (Debian package libcli11-dev; scripts/deps installs it). "
                          "Install it, or configure with -DVANT_BUILD_TOOLS=OFF.")
    endif()
    set(vant_cli11_dir ${VANT_CLI11_INCLUDE_DIR})
    if(CMAKE_CROSSCOMPILING)
      set(vant_cli11_dir ${PROJECT_BINARY_DIR}/cli11-include)
      file(COPY ${VANT_CLI11_INCLUDE_DIR}/CLI DESTINATION ${vant_cli11_dir})
    endif()
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${vant_cli11_dir})
  endif()
endmacro()
