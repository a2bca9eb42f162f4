#!/usr/bin/env bash
# Screenshots of the Windows program's three windows under Wine and Xvfb, worked with the mouse as
# an operator would: the main window, then "Calibrate Picker Positions", then "Configure Drives in
# Autoloader", then (4200 only) "Align Printhead" 7 s into its wait. Writes main-<model>-windows.png,
# offsets-<model>-windows.png, drives-<model>-windows.png and main-4200-aligning-windows.png into the
# output folder.
#
#   xvfb-run -a -s "-screen 0 1024x768x24" scripts/windows-screenshots.sh EXE OUT_DIR [4200|se3]
#
# Needs WINEPREFIX set to a prefix of its own (its X11 driver draws the window frames:
# "Decorated"=N, set here). Every wait is bounded; the prefix's server is stopped at the end.
set -euo pipefail

EXE=$1
OUT=$2
MODEL=${3:-4200}
: "${WINEPREFIX:?set WINEPREFIX to a prefix of its own}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$OUT"
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"
source "$(dirname "${BASH_SOURCE[0]}")/wine-loader.sh"
# The loader for the program's architecture.
loader=$WINE
if [[ "$(pe_machine "$EXE")" == 332 ]]; then
  loader=$WINE_X86
  [[ -n "$loader" ]] || { echo "$EXE is a 32-bit program: $WINE_X86_WHY" >&2; exit 1; }
fi

cleanup() {
  timeout 20 wineserver -k </dev/null >/dev/null 2>&1 || true
  timeout 20 wineserver -w </dev/null >/dev/null 2>&1 || true
}
trap cleanup EXIT

# Without a window manager Wine draws the frames itself, so the captions show.
timeout 60 "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f \
  </dev/null >/dev/null 2>&1
# KESTOVA_TRACE=<Windows path>: the program's --trace file, to compare with the Linux program's.
trace=()
if [[ -n "${KESTOVA_TRACE:-}" ]]; then trace=(--trace "$KESTOVA_TRACE"); fi
timeout 60 "$loader" "$EXE" --virtual-loader "$MODEL" "${trace[@]}" </dev/null >"$OUT/.program.log" 2>&1 &

find_window() {  # title -> X window id, waiting at most 60 s
  timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -1
}

# The client sizes below are the templates' with the 24 units of room kept for the progress strip.
# Clicks the centre of a control given in dialog units (x y width height) of a window: Wine's
# dialog font gives 7/4 pixels per horizontal and 13/8 per vertical unit here, and the client area
# sits inside the frame that Wine draws.
click_control() {
  local window=$1 x=$2 y=$3 w=$4 h=$5 client_w=$6 client_h=$7
  local geometry width height border caption
  geometry=$(xdotool getwindowgeometry --shell "$window")
  width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  border=$(((width - client_w * 7 / 4) / 2))
  caption=$((height - client_h * 13 / 8 - border))
  xdotool mousemove --window "$window" $((border + (x + w / 2) * 7 / 4)) \
    $((caption + (y + h / 2) * 13 / 8)) click 1
  # Away from every button, so that none shows the hover look in a screenshot.
  xdotool mousemove 0 0
}

wait_gone() {  # title: waits at most 30 s until no such window shows
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  echo "window '$1' did not close" >&2
  return 1
}

shoot() {  # window file
  sleep 1
  import -window "$1" "$OUT/$2"
}

# On the virtual loader the main window's title says so; its boxes carry the application's name.
main=$(find_window "Kestova Utilities .* virtual loader")
xdotool mousemove 0 0
shoot "$main" "main-$MODEL-windows.png"

click_control "$main" 7 137 150 21 165 243  # Calibrate Picker Positions
offsets=$(find_window "Set Position Offsets")
shoot "$offsets" "offsets-$MODEL-windows.png"
click_control "$offsets" 214 162 50 14 271 207  # Close
wait_gone "Set Position Offsets"

click_control "$main" 7 30 150 21 165 243  # Configure Drives in Autoloader
drives=$(find_window "Kestova Drive Configurator")
shoot "$drives" "drives-$MODEL-windows.png"
click_control "$drives" 236 141 50 14 293 186  # Cancel
wait_gone "Kestova Drive Configurator"

if [[ "$MODEL" == 4200 ]]; then
  # An alignment 7 s into its 15 s wait, as the progress strip shows it.
  click_control "$main" 7 57 150 21 165 243  # Align Printhead
  box=""
  for _ in $(seq 150); do
    box=$(xdotool search --onlyvisible --name "^Kestova Utilities\$" | grep -vx "$main" | head -1 ||
      true)
    [[ -n "$box" ]] && break
    sleep 0.2
  done
  [[ -n "$box" ]] || { echo "no prompt before the alignment" >&2; exit 1; }
  xdotool windowfocus --sync "$box" key Return
  wait_gone_box() {
    for _ in $(seq 150); do
      xdotool search --onlyvisible --name "^Kestova Utilities\$" | grep -qvx "$main" || return 0
      sleep 0.2
    done
    return 1
  }
  wait_gone_box
  sleep 6
  shoot "$main" "main-$MODEL-aligning-windows.png"
  # The rest of the wait and the status polls after it: the window takes input again then.
  sleep 12
fi

click_control "$main" 7 191 150 21 165 243  # Exit
wait
echo "screenshots in $OUT"
