# Cross toolchain for the Windows build with mingw-w64 (Debian's
# g++-mingw-w64-x86-64 / g++-mingw-w64-i686). 64-bit by default; the
# 32-bit build sets QUARN_WINDOWS_PROCESSOR before including this file
# (cmake/mingw-w64-i686.cmake). Use with
#   cmake -B build/windows/x64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
if(NOT DEFINED QUARN_WINDOWS_PROCESSOR)
  set(QUARN_WINDOWS_PROCESSOR x86_64)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${QUARN_WINDOWS_PROCESSOR})
set(triple ${QUARN_WINDOWS_PROCESSOR}-w64-mingw32)

# The compilers of the win32 thread model: the program starts its one thread
# with CreateThread and uses no C++ threads, so its runtime needs no
# pthreads layer, whose timed waits import GetTickCount64 (Windows Vista and
# later) and would keep the program from starting on Windows XP.
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc-win32 REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++-win32 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${triple}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: no compiler runtime DLLs beside it.
# Stripped (-s): no symbols or debug sections in what ships.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -s")
