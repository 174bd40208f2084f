# Cross toolchain for the 32-bit Windows build (Debian's g++-mingw-w64-i686):
#   cmake -B build/windows/x86 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(QUARN_WINDOWS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Doubles rounded to 64 bits at every step, as on the other builds: with the
# x87 unit's wider intermediates the resampler's steps come out one unit
# off now and then, and the 32-bit program's sound drifts from render's.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
