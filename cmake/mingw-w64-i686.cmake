# Cross toolchain for the 32-bit Windows build (Debian's g++-mingw-w64-i686):
#   cmake -B build/windows/x86 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(QUARN_WINDOWS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
