# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model); test executables
# run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_kestova_triple x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
