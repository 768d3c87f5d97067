# Windows x86 (i686) with Debian's mingw-w64 compilers, the -posix ones:
# the library uses std::thread and std::mutex. Test programs run under Wine.
#   cmake -S . -B build/win32 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(VANT_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/VantMingw.cmake)
# Floating point in SSE2 registers, as the system's x86 compilers do by
# default: single-precision results are rounded to single precision, never
# kept in the x87's wider registers.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
