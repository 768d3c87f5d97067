# What the two mingw-w64 toolchain files share; VANT_MINGW_TRIPLET names the
# target.
set(CMAKE_SYSTEM_NAME Windows)
if(VANT_MINGW_TRIPLET MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()

set(CMAKE_C_COMPILER   /usr/bin/${VANT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${VANT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  /usr/bin/${VANT_MINGW_TRIPLET}-windres)

# Libraries and headers of the target only (zlib of libz-mingw-w64-dev, and
# the roots a host adds with -DCMAKE_FIND_ROOT_PATH=..., such as a prefix
# VantEngineTools is installed in); programs of the build machine.
set(CMAKE_FIND_ROOT_PATH ${CMAKE_FIND_ROOT_PATH} /usr/${VANT_MINGW_TRIPLET})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib is linked in (libz.a), so that the DLL imports only system DLLs.
set(ZLIB_USE_STATIC_LIBS ON)

# CTest and gtest_discover_tests run the test programs through Wine, by
# way of wine-run, which starts a program again when Wine could not start it.
find_program(VANT_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${VANT_WINE})
