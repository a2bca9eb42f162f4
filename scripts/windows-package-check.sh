#!/usr/bin/env bash
# Tries the Windows ZIP as an operator does: unpacked into an empty folder of a new Wine prefix,
# the layout and the guide's line ends as they ship; in x64\ and x86\ the windowed program started
# on the virtual loader from its folder until its main window shows (then Escape ends it), and
# kestova.exe on the virtual loader and on a RobotLib.dll placed beside it, and its support report
# (a ZIP, checked with unzip and its report.json with the schema). Every program is also
# checked as a file: its PE machine that of its folder, stripped, and every DLL it imports found in
# Wine's system DLLs of its architecture or beside it, and its header asks for ASLR and DEP. Where this machine runs no 32-bit programs
# (scripts/wine-loader.sh), that file check is all the x86 folder gets, and a line says so.
#
#   scripts/windows-package-check.sh Kestova-Utilities-<version>-windows.zip
#
# Needs an X server in DISPLAY for the windowed program (scripts/windows-tests.sh starts one) and
# xdotool. Every wait is bounded; the prefix's server is stopped at the end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wine-loader.sh"

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZIP=$(realpath "$1")
WORK=$(mktemp -d)
export WINEPREFIX="$WORK/prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
LOG="$WORK/wine.log"
failures=0

cleanup() {
  timeout 30 wineserver -k </dev/null >/dev/null 2>&1 || true
  timeout 30 wineserver -w </dev/null >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "package check: FAILED: $*" >&2
  failures=$((failures + 1))
}

# The new prefix, its server kept apart from the caller's stdio (see windows-tests.sh).
mkdir -p "$WINEPREFIX"
timeout --kill-after=10 180 "$WINE" wineboot.exe --init </dev/null >>"$LOG" 2>&1 || {
  status=$?
  echo "package check: wineboot --init ended with status $status:" >&2
  tail -n 20 "$LOG" >&2
  exit "$status"
}
timeout 60 "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  </dev/null >>"$LOG" 2>&1
timeout 30 wineserver -p </dev/null >/dev/null 2>&1 || true

# An empty folder on the prefix's C: drive, as a download folder would be.
unpacked="$WINEPREFIX/drive_c/users/Public/Unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$ZIP")
top=$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d)
expected=$(
  printf '%s\n' "README.txt" "Try without a loader.cmd"
  printf '%s\n' "tasks/Kestova status.xml" "tasks/Kestova clean.xml" "tasks/Kestova offsets backup.xml"
  for arch in x64 x86; do
    printf '%s\n' "$arch/Kestova Utilities.exe" "$arch/kestova.exe" "$arch/KestovaVirtualLoader.dll"
  done | sort
)
actual=$(cd "$top" && find . -type f | sed 's|^\./||' | sort)
if [[ "$actual" != "$(sort <<<"$expected")" ]]; then
  fail "the files are not as expected:"$'\n'"$actual"
fi
for guide in "README.txt" "Try without a loader.cmd"; do
  lines=$(wc -l <"$top/$guide")
  crlf=$(grep -c $'\r$' "$top/$guide" || true)
  [[ "$lines" -gt 0 && "$lines" == "$crlf" ]] || fail "$guide: $crlf of $lines lines end in CRLF"
done
# The task files as schtasks reads them: UTF-16 XML naming the 64-bit console program.
for task in "$top"/tasks/*.xml; do
  iconv -f UTF-16 -t UTF-8 "$task" | grep -q 'Kestova Utilities\\x64\\kestova.exe' ||
    fail "$(basename "$task") does not run the x64 kestova.exe"
done
# The system DLLs of each architecture, as Wine ships them (lower case).
system_dlls() {
  local dir=$1
  find /usr/lib/*/wine/"$dir" -maxdepth 1 -iname '*.dll' -printf '%f\n' 2>/dev/null |
    tr '[:upper:]' '[:lower:]' | sort -u
}
for arch in x64 x86; do
  case "$arch" in
    x64) machine=34404 objdump=x86_64-w64-mingw32-objdump dlls=$(system_dlls x86_64-windows) ;;
    x86) machine=332 objdump=i686-w64-mingw32-objdump dlls=$(system_dlls i386-windows) ;;
  esac
  [[ -n "$dlls" ]] || fail "no $arch system DLLs of Wine to check the imports against"
  for program in "Kestova Utilities.exe" kestova.exe KestovaVirtualLoader.dll; do
    file="$top/$arch/$program"
    # The machine, and no symbols left in the COFF header (NumberOfSymbols at PE + 16; the 32-bit
    # strip leaves the table's pointer, to an empty table).
    [[ "$(pe_machine "$file")" == "$machine" ]] || fail "$arch/$program is not built for $arch"
    pe=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
    symbols=$(od -An -tu4 -j$((pe + 16)) -N4 "$file" | tr -d ' ')
    [[ "$symbols" == 0 ]] || fail "$arch/$program is not stripped"
    # Hardened as the build asks: ASLR (dynamic base, and high-entropy addresses on x64) and DEP
    # in the image's DllCharacteristics.
    characteristics=$("$objdump" -p "$file" | sed -n 's/^DllCharacteristics[[:space:]]*//p')
    wanted=$((0x40 | 0x100))
    [[ "$arch" == x64 ]] && wanted=$((wanted | 0x20))
    { [[ -n "$characteristics" ]] && (((16#$characteristics & wanted) == wanted)); } ||
      fail "$arch/$program lacks ASLR or DEP (DllCharacteristics ${characteristics:-none})"
    imports=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [[ -n "$imports" ]] || fail "$arch/$program imports no DLL at all (unreadable?)"
    while read -r dll; do
      [[ -z "$dll" ]] && continue
      lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
      grep -qxF "$lower" <<<"$dlls" || [[ -n "$(find "$top/$arch" -maxdepth 1 -iname "$dll")" ]] ||
        fail "$arch/$program imports $dll, which is neither a system DLL nor beside it"
    done <<<"$imports"
  done
done
echo "package check: every program built for its folder's architecture, stripped, with ASLR and DEP," \
  "its imports found"

for arch in x64 x86; do
  folder="$top/$arch"
  cd "$folder"
  loader=$WINE
  if [[ "$arch" == x86 ]]; then loader=$WINE_X86; fi
  if [[ -z "$loader" ]]; then
    echo "package check: x86 programs checked as files, not started: $WINE_X86_WHY"
    continue
  fi

  # The windowed program on the virtual loader, from its folder.
  if [[ -n "${DISPLAY:-}" ]]; then
    rm -f trace.txt
    timeout --kill-after=5 120 "$loader" "Kestova Utilities.exe" --virtual-loader 4200 --trace trace.txt \
      </dev/null >"$WORK/$arch-window.log" 2>&1 &
    program=$!
    # On the virtual loader the main window's title says so.
    window=$(timeout 60 xdotool search --sync --onlyvisible \
      --name '^Kestova Utilities .* virtual loader$' | head -1 || true)
    if [[ -z "$window" ]]; then
      fail "$arch: Kestova Utilities.exe showed no main window"
    else
      grep -q "GetRobotInfo" trace.txt || fail "$arch: no robot library call in the trace"
      xdotool windowfocus --sync "$window" key Escape || true
    fi
    status=0
    wait "$program" || status=$?
    [[ "$status" == 0 ]] || fail "$arch: Kestova Utilities.exe ended with $status: $(cat "$WORK/$arch-window.log")"
    echo "$arch: Kestova Utilities.exe started on the virtual loader and ended with $status"
  else
    echo "$arch: no X server (DISPLAY): the windowed program was not started"
  fi

  # The console program on the virtual loader, and on a RobotLib.dll beside it.
  output=$(timeout 120 "$loader" kestova.exe --virtual-loader 4200 identify </dev/null 2>&1) ||
    fail "$arch: kestova.exe --virtual-loader 4200 identify: $output"
  [[ "$output" == *"Kestova 4200"* ]] || fail "$arch: kestova.exe on the virtual loader: $output"
  cp KestovaVirtualLoader.dll RobotLib.dll
  status=0
  output=$(KESTOVA_VIRTUAL_MODEL=se3 timeout 120 "$loader" kestova.exe identify </dev/null 2>&1) ||
    status=$?
  rm -f RobotLib.dll
  [[ "$output" == *"Kestova SE-3"* ]] ||
    fail "$arch: kestova.exe identify with RobotLib.dll beside it (status $status): $output"
  echo "$arch: kestova.exe identify found RobotLib.dll beside it (status $status)"

  # The support report as a technician makes it: a ZIP that every unpacker opens, with the files
  # the Linux archive has and a report.json its schema describes.
  rm -f report.zip
  output=$(timeout 120 "$loader" kestova.exe --virtual-loader 4200 report report.zip </dev/null 2>&1) ||
    fail "$arch: kestova.exe report: $output"
  if [[ -f report.zip ]]; then
    unzip -tq report.zip >/dev/null || fail "$arch: unzip finds report.zip damaged"
    # The windowed program's run above kept its trace (--trace): the report takes it as the last.
    parts=$(unzip -Z1 report.zip | sort | tr '\n' ' ')
    wanted="report/ report/report.json report/status.txt "
    [[ -n "${DISPLAY:-}" ]] && wanted="report/ report/last-trace.txt report/report.json report/status.txt "
    [[ "$parts" == "$wanted" ]] || fail "$arch: report.zip holds $parts"
    python3 - "$ROOT/docs/schemas" report.zip <<'PYTHON' || fail "$arch: report.json is not as its schema says"
import json, pathlib, sys, zipfile
sys.path.insert(0, str(pathlib.Path(sys.argv[1]).parent.parent / "tests" / "cli"))
import SchemaTest
schemas = SchemaTest.load_schemas(pathlib.Path(sys.argv[1]))
check = SchemaTest.validator_factory(schemas)(schemas["support-report"])
report = json.loads(zipfile.ZipFile(sys.argv[2]).read("report/report.json"))
errors = [error.message for error in check.iter_errors(report)]
if errors: print("\n".join(errors), file=sys.stderr)
sys.exit(1 if errors or report["program"]["platform"]["system"] != "Windows" else 0)
PYTHON
    rm -f report.zip
    echo "$arch: kestova.exe report wrote a ZIP that unzip opens, its report.json as its schema says"
  else
    fail "$arch: kestova.exe report wrote no report.zip: $output"
  fi
done

if ((failures > 0)); then
  echo "package check: $failures failed" >&2
  exit 1
fi
echo "package check: the unpacked ZIP works"
