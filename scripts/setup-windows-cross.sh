#!/usr/bin/env bash
# Installs what the Windows cross-build and its Wine test run need on Debian: the mingw-w64
# compiler with the posix thread model (the win32 model lacks std::thread and std::mutex), Wine to
# run the test executables, the GoogleTest sources that the cross-build compiles itself, and a
# virtual X server with the X libraries Wine's X11 driver loads, for the tests that open windows.
# Uses sudo when not run as root; does nothing when everything is there.
set -euo pipefail

packages=(
  cmake ninja-build googletest nlohmann-json3-dev libcli11-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64
  xvfb xauth
  libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1 libxrandr2 libxrender1 libxxf86vm1
)

exec bash "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" setup-windows-cross "${packages[@]}"
