#!/usr/bin/env bash
# Cross-builds everything the "windows" (64-bit) and "windows-x86" (32-bit) presets build and runs
# every test suite of both under Wine through CTest, on a virtual X server so that tests can open
# windows; then packs the ZIP of both and tries it as an operator unpacks it
# (scripts/windows-package-check.sh), and makes the two MSI packages (the target `msi`) and tries
# them as an administrator installs, upgrades and removes them (scripts/windows-msi-check.sh).
# Needs scripts/setup-windows-cross.sh once on a fresh machine.
#
# Where this machine runs no 32-bit programs (scripts/wine-loader.sh tells), the x86 build is still
# made in full, every suite compiled and linked, but its suites are not run: one line says how many
# and why, and the package checks check the x86 programs (and the x86 MSI) without starting them.
#
# Knobs (environment):
#   ARCHS="x64 x86"       the architectures to build and test, in this order; the packages are
#                         made and checked when both are given
#   KESTOVA_WINE_X86=off  run nothing 32-bit even where this machine could (scripts/wine-loader.sh)
#   WINEPREFIX=/abs/dir   keep and reuse a Wine prefix (faster; it must be made after wine32 was
#                         installed, with the same loader); unset: a new prefix for this run
#   JOBS=2                build and test jobs
#   OVERALL_TIMEOUT=1800  seconds for the whole script before it is stopped
#   TEST_TIMEOUT=120      seconds for each test executable before it counts as hung
#   GRAPHICS=x11          x11: Wine's X11 driver on an Xvfb display started here;
#                         null: Wine's null driver, no X server (windows are created but not shown)
#
# Wine's server and its system processes outlive the programs that start them and keep their
# stdio. Started from a pipe (a CI log, ctest), they hold it open and the reader waits forever;
# so they are started here with stdio on files, before ctest, and always stopped on exit. Every
# wait below has a limit.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/fail-trap.sh"
JOBS=${JOBS:-2}
ARCHS=${ARCHS:-x64 x86}
OVERALL_TIMEOUT=${OVERALL_TIMEOUT:-1800}
TEST_TIMEOUT=${TEST_TIMEOUT:-120}
GRAPHICS=${GRAPHICS:-x11}

# Re-run under an overall time limit, so that nothing here can hang a CI run.
if [[ -z "${KESTOVA_WINDOWS_TESTS_TIMED:-}" ]]; then
  export KESTOVA_WINDOWS_TESTS_TIMED=1
  status=0
  timeout --kill-after=30 "$OVERALL_TIMEOUT" bash "${BASH_SOURCE[0]}" "$@" || status=$?
  if ((status == 124 || status == 137)); then
    echo "windows-tests: stopped at its limit of $OVERALL_TIMEOUT s (OVERALL_TIMEOUT)" >&2
  fi
  exit "$status"
fi

source "$ROOT/scripts/wine-loader.sh"

case "$GRAPHICS" in
  x11 | null) ;;
  *)
    echo "GRAPHICS must be x11 or null, not '$GRAPHICS'" >&2
    exit 2
    ;;
esac

BUILD_DIR="$ROOT/build/windows"
mkdir -p "$BUILD_DIR"
RUN_TMP=$(mktemp -d)
if [[ -z "${WINEPREFIX:-}" ]]; then
  export WINEPREFIX="$RUN_TMP/prefix"
fi
mkdir -p "$WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
export LC_ALL=C.UTF-8
WINE_LOG="$BUILD_DIR/wine-setup.log"
XVFB_PID=""

cleanup() {
  timeout 30 wineserver -k </dev/null >/dev/null 2>&1 || true
  timeout 30 wineserver -w </dev/null >/dev/null 2>&1 || true
  if [[ -n "$XVFB_PID" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    local tries=0
    while kill -0 "$XVFB_PID" 2>/dev/null && ((++tries <= 100)); do sleep 0.05; done
    kill -9 "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$RUN_TMP"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs a Wine command with its stdio on the setup log, within a limit.
wine_step() {
  local limit=$1 status=0
  shift
  timeout --kill-after=10 "$limit" "$@" </dev/null >>"$WINE_LOG" 2>&1 || status=$?
  if ((status != 0)); then
    echo "windows-tests: '$*' ended with status $status; the end of $WINE_LOG:" >&2
    tail -n 20 "$WINE_LOG" >&2
  fi
  return "$status"
}

# Starts Xvfb on the first free display (it picks one itself and reports it once it accepts
# clients) and exports DISPLAY.
start_x_server() {
  local display_file="$RUN_TMP/display"
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" \
    </dev/null >"$BUILD_DIR/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local tries=0
  until grep -q '[0-9]' "$display_file"; do
    if ((++tries > 200)) || ! kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "Xvfb did not start; see $BUILD_DIR/xvfb.log" >&2
      cat "$BUILD_DIR/xvfb.log" >&2
      return 1
    fi
    sleep 0.05
  done
  DISPLAY=":$(tr -dc '0-9' <"$display_file")"
  export DISPLAY
}

started=$SECONDS
: >"$WINE_LOG"

# The prefix, then the settings that keep a test from waiting on a window nobody answers: no crash
# dialog (a crashing test prints its backtrace and ends).
wine_step 180 "$WINE" wineboot.exe --init
wine_step 60 "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
if [[ "$GRAPHICS" == null ]]; then
  wine_step 60 "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
else
  # A prefix kept from a run with the null driver must not keep it (a new prefix has no such value,
  # and reg says so with status 1).
  timeout --kill-after=10 60 "$WINE" reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f \
    </dev/null >>"$WINE_LOG" 2>&1 || true
  start_x_server
  echo "X server on display $DISPLAY"
fi
# The graphics setting and the display take effect in a new session: then one persistent server
# for all tests, and a warm-up that starts the system processes (the desktop among them) here
# rather than inside ctest.
timeout 30 wineserver -k </dev/null >/dev/null 2>&1 || true
timeout 30 wineserver -w </dev/null >/dev/null 2>&1 || true
timeout 30 wineserver -p </dev/null >/dev/null 2>&1
wine_step 180 "$WINE" wineboot.exe
echo "wine prefix ready after $((SECONDS - started)) s ($WINE${WINE_X86_WHY:+; no 32-bit programs: $WINE_X86_WHY})"

cd "$ROOT"
for arch in $ARCHS; do
  case "$arch" in
    x64) preset=windows ;;
    x86) preset=windows-x86 ;;
    *)
      echo "ARCHS holds x64 and x86, not '$arch'" >&2
      exit 2
      ;;
  esac
  # The loader that starts this architecture's programs here; none for x86 on a machine that runs
  # no 32-bit programs, where the suites are built all the same.
  emulator=$WINE
  if [[ "$arch" == x86 ]]; then emulator=${WINE_X86:-wine}; fi
  arch_build="$ROOT/build/$preset"
  mkdir -p "$arch_build"
  cmake --preset "$preset" -DKESTOVA_CROSS_TEST_TIMEOUT="$TEST_TIMEOUT" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" >"$arch_build/configure.log" 2>&1 || {
    cat "$arch_build/configure.log"
    echo "windows-tests: cmake --preset $preset failed" >&2
    exit 1
  }
  cmake --build --preset "$preset" -j "$JOBS"
  echo "$arch: built after $((SECONDS - started)) s"

  if [[ "$arch" == x86 && -z "$WINE_X86" ]]; then
    suites=$(ctest --preset "$preset" -N | sed -n 's/^Total Tests: //p')
    echo "windows-tests: ${suites:-0} x86 suites built, not run: $WINE_X86_WHY"
    continue
  fi
  # Each test executable is one CTest entry with its own time limit (see tests/CMakeLists.txt);
  # the option here covers any entry that sets none.
  ctest --preset "$preset" -j "$JOBS" --timeout "$TEST_TIMEOUT" --output-junit ctest-junit.xml
  echo "$arch: tests done after $((SECONDS - started)) s"
done

# The package holds the programs of both architectures: packed in the 64-bit build, which takes the
# 32-bit build's programs for its x86 folder.
if [[ " $ARCHS " == *" x64 "* && " $ARCHS " == *" x86 "* ]]; then
  rm -f "$BUILD_DIR"/Kestova-Utilities-*.zip
  (cd "$BUILD_DIR" && cpack -G ZIP >"$BUILD_DIR/cpack.log" 2>&1) || {
    cat "$BUILD_DIR/cpack.log"
    echo "windows-tests: cpack -G ZIP failed in $BUILD_DIR" >&2
    exit 1
  }
  bash "$ROOT/scripts/windows-package-check.sh" "$BUILD_DIR"/Kestova-Utilities-*-windows.zip
  echo "package checked after $((SECONDS - started)) s"

  # The MSI of each architecture, beside the ZIP.
  rm -f "$BUILD_DIR"/Kestova-Utilities-*.msi
  cmake --build "$BUILD_DIR" --target msi >"$BUILD_DIR/msi.log" 2>&1 || {
    cat "$BUILD_DIR/msi.log"
    echo "windows-tests: cmake --build $BUILD_DIR --target msi failed" >&2
    exit 1
  }
  bash "$ROOT/scripts/windows-msi-check.sh" "$BUILD_DIR"
  echo "MSI packages checked after $((SECONDS - started)) s"
fi
