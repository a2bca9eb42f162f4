#!/usr/bin/env bash
# Installs what the Windows cross-build and its Wine test run need on Debian:
# the mingw-w64 compiler with the posix thread model (the win32 model lacks
# std::thread and std::mutex), Wine to run the test executables, and the
# GoogleTest sources that the cross-build compiles itself. Run as root.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  cmake ninja-build googletest nlohmann-json3-dev libcli11-dev \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  wine wine64
