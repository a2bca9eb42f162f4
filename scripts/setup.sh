#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Kestova Utilities needs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"

packages=(
  build-essential cmake ninja-build pkg-config
  # The compiler cache every build goes through where it is installed (CMakeLists.txt).
  ccache
  clang libclang-rt-14-dev clang-format clang-tidy
  # Every shell script of scripts/ and .ci/ checked (scripts/check-shell.sh).
  shellcheck
  # The shells the console program's completions are tested in (bash is there).
  zsh fish
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev
  # The support report's archive (kestova report).
  libarchive-dev
  # The direct link over usbfs, where no printer driver holds the loader.
  libusb-1.0-0-dev
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev
  xvfb xauth
  python3
  # The JSON documents of the console program held against their schemas (tests/cli/SchemaTest.py).
  python3-jsonschema
  # The Debian package and its checks (scripts/package-check.sh).
  dpkg-dev file lintian desktop-file-utils appstream xdotool x11-utils
  # The RPM beside it and its checks (scripts/rpm-check.sh).
  rpm rpmlint
  # The monitoring jobs' checks: systemd-analyze for the units, promtool for the metrics and the
  # alerting rules, ansible-core for the fleet playbook.
  systemd prometheus ansible-core
)

exec bash "$(dirname "${BASH_SOURCE[0]}")/install-packages.sh" setup "${packages[@]}"
