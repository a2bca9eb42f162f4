#!/usr/bin/env bash
# Installs what the Windows cross-builds and their Wine test runs need on Debian: the mingw-w64
# compilers for 64-bit and 32-bit Windows with the posix thread model (the win32 model lacks
# std::thread and std::mutex), Wine with both its 64-bit and its 32-bit loader (wine32 comes from
# the i386 architecture, added here) to run the test executables, the GoogleTest sources that the
# cross-builds compile themselves, zlib built for both (the support report's ZIP archive), and a virtual X server with the X libraries Wine's X11 driver
# loads, for the tests that open windows, and wixl with msitools for the MSI packages and their
# check. Uses sudo when not run as root; does nothing when everything is there.
#
# A Wine prefix made before wine32 was installed no longer starts any program ("could not load
# kernel32.dll"): scripts/windows-tests.sh makes a new one for each run. On a machine whose kernel
# runs no 32-bit programs wine32 installs all the same but cannot start, and Debian's `wine` with
# it; the scripts then call the 64-bit loader directly (scripts/wine-loader.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  # install-packages.sh updates the lists when something is missing, which wine32 then is.
fi

packages=(
  cmake ninja-build googletest nlohmann-json3-dev libcli11-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
  # zlib for both Windows architectures: the support report's ZIP archive.
  libz-mingw-w64-dev
  wine wine64 wine32:i386
  xvfb xauth xdotool unzip
  wixl msitools
  libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1 libxrandr2 libxrender1 libxxf86vm1
)

exec bash "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" setup-windows-cross "${packages[@]}"
