# The part of the mingw-w64 toolchain files that both Windows architectures share; the file that
# includes this one sets CMAKE_SYSTEM_PROCESSOR and _kestova_triple first.
set(CMAKE_SYSTEM_NAME Windows)

# The unsuffixed compiler is an alternatives link that defaults to the win32 thread model, which
# lacks std::thread and std::mutex in GCC 12; the -posix variants have them.
set(CMAKE_C_COMPILER ${_kestova_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kestova_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_kestova_triple}-windres)
set(CMAKE_AR ${_kestova_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_kestova_triple}-gcc-ranlib-posix CACHE FILEPATH "")
# The package strips the programs with the strip of their own architecture.
set(CMAKE_STRIP ${_kestova_triple}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_kestova_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the executables import only system DLLs, so Wine runs them without copies of
# libstdc++-6.dll and libwinpthread-1.dll (or, for 32-bit, libgcc_s_dw2-1.dll) beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# /usr/bin/wine starts the 32-bit or the 64-bit loader as the program needs (the 64-bit one alone
# when wine32 is not installed, which then runs only 64-bit programs).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(WINE_EXECUTABLE NAMES wine wine64 PATHS /usr/lib/wine REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_EXECUTABLE})
endif()
