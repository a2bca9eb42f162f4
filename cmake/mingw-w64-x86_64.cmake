# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model); test executables
# run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_kestova_triple x86_64-w64-mingw32)
# The unsuffixed compiler is an alternatives link that defaults to the win32 thread model, which
# lacks std::thread and std::mutex in GCC 12; the -posix variants have them.
set(CMAKE_C_COMPILER ${_kestova_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kestova_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_kestova_triple}-windres)
set(CMAKE_AR ${_kestova_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_kestova_triple}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_kestova_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the executables import only system DLLs, so Wine runs them without copies of
# libstdc++-6.dll and libwinpthread-1.dll beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# /usr/bin/wine runs the 64-bit loader when the 32-bit one is absent.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(WINE_EXECUTABLE NAMES wine wine64 PATHS /usr/lib/wine REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXECUTABLE})
endif()
