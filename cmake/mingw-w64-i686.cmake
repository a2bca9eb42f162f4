# Cross-build for 32-bit Windows with Debian's mingw-w64 (posix thread model); test executables
# run under Wine's 32-bit loader (wine32) through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(_kestova_triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
