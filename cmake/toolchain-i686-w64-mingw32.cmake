# Windows x86 (i686) with Debian's mingw-w64 compilers, the -posix ones:
# the library uses std::thread and std::mutex. Test programs run under Wine.
#   cmake -S . -B build/win32 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(VANT_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/VantMingw.cmake)
