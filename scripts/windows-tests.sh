#!/usr/bin/env bash
# Cross-builds the core and its test suites for Windows (preset "windows") and runs them under
# Wine through CTest. Needs scripts/setup-windows-cross.sh once on a fresh machine.
#
# Knobs (environment):
#   WINEPREFIX=/abs/dir   keep and reuse a Wine prefix (faster); unset: a throwaway prefix
#   JOBS=2                build and test jobs
#   OVERALL_TIMEOUT=1500  seconds for the whole script before it is stopped
#
# Wine's server and its system processes outlive the programs that start them and keep their
# stdio. Started from a pipe (a CI log, ctest), they hold it open and the reader waits forever;
# so they are started here with stdio on files, before ctest, and always stopped on exit.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${JOBS:-2}
OVERALL_TIMEOUT=${OVERALL_TIMEOUT:-1500}

# Re-run under an overall time limit, so that nothing here can hang a CI run.
if [[ -z "${KESTOVA_WINDOWS_TESTS_TIMED:-}" ]]; then
  export KESTOVA_WINDOWS_TESTS_TIMED=1
  exec timeout --kill-after=30 "$OVERALL_TIMEOUT" bash "${BASH_SOURCE[0]}" "$@"
fi

BUILD_DIR="$ROOT/build/windows"
mkdir -p "$BUILD_DIR"

if [[ -z "${WINEPREFIX:-}" ]]; then
  WINE_TMP=$(mktemp -d)
  export WINEPREFIX="$WINE_TMP/prefix"
else
  WINE_TMP=""
fi
mkdir -p "$WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
export LC_ALL=C.UTF-8
WINE_LOG="$BUILD_DIR/wine-setup.log"

cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  if [[ -n "$WINE_TMP" ]]; then rm -rf "$WINE_TMP"; fi
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

started=$SECONDS

# Prefix, then the settings that keep a test from waiting on a window nobody sees: no crash
# dialog, and the null graphics driver.
wineboot --init </dev/null >"$WINE_LOG" 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  </dev/null >>"$WINE_LOG" 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >>"$WINE_LOG" 2>&1
# The graphics setting takes effect in a new session; then one persistent server for all tests,
# and a warm-up that starts the system processes here rather than inside ctest.
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >>"$WINE_LOG" 2>&1
echo "wine prefix ready after $((SECONDS - started)) s"

cd "$ROOT"
cmake --preset windows >"$BUILD_DIR/configure.log" 2>&1 || {
  cat "$BUILD_DIR/configure.log"
  exit 1
}
cmake --build --preset windows -j "$JOBS"
echo "built after $((SECONDS - started)) s"

ctest --preset windows -j "$JOBS" --timeout 300 --output-junit ctest-junit.xml
echo "tests done after $((SECONDS - started)) s"
