#!/usr/bin/env bash
# Runs the console program on the virtual loader, one fixed command line per case (both models,
# every service command, the support report, a few faults), each with --trace, and compares each
# trace with its golden file in tests/golden/kestova/: every byte but the time stamps, which come
# from the real clock and become "T ms". With --window, the windowed program too: it starts on the
# virtual loader (the detection, through the worker thread) and is ended by SIGTERM once its
# detection has run, as a desktop session ends it. A change that moves code must leave every trace as it was; a change that
# means to alter the traffic regenerates the golden files and shows the difference in its commit.
#
#   compare-traces.sh [--window WINDOWED] KESTOVA [WORK_DIR]                compare (CI does)
#   compare-traces.sh --regenerate [--window WINDOWED] KESTOVA [WORK_DIR]   write the golden files
#
# KESTOVA is the built console program (build/default/src/app/kestova), WINDOWED the windowed one
# (build/default/src/app/kestova-utilities). The cases run side by side: the virtual loader keeps
# the real pace (a firmware update waits 30 s), so this takes about that long, and it is a check of
# CI, not a test: tests never wait for real. A machine slow enough to change how often a case polls
# could change its trace: a case that differs is run once more, alone, and only a second difference
# counts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/fail-trap.sh"

regenerate=0
window=
while [ $# -gt 0 ]; do
  case $1 in
    --regenerate) regenerate=1 ;;
    --window)
      window=$(realpath "$2")
      shift
      ;;
    *) break ;;
  esac
  shift
done
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
kestova=$(realpath "$1")
golden=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/kestova
if [ $# -eq 2 ]; then
  work=$2
  rm -rf "${work}"
  mkdir -p "${work}"
else
  work=$(mktemp -d)
  trap 'rm -rf "${work}"' EXIT
fi
work=$(realpath "${work}")

# name | model | expected exit status | options and command. The firmware file and the offsets
# files to restore are written below into each case's own folder, as is its settings store.
cases=(
  "4200-identify|4200|0|identify"
  "4200-offsets-show|4200|0|offsets show"
  "4200-offsets-save|4200|0|offsets save saved.json"
  "4200-offsets-factory|4200|0|offsets factory"
  "4200-offsets-restore|4200|0|offsets restore restore.json"
  "4200-calibrate-height|4200|0|calibrate-height"
  "4200-align|4200|0|align"
  "4200-clean|4200|0|clean"
  "4200-drives-assign|4200|0|drives assign E=bottom F=top"
  "4200-firmware|4200|0|firmware firmware.bin"
  "se3-identify|se3|0|identify"
  "se3-offsets-show|se3|0|offsets show"
  "se3-offsets-save|se3|0|offsets save saved.json"
  "se3-offsets-factory|se3|0|offsets factory"
  "se3-offsets-restore|se3|0|offsets restore restore.json"
  "se3-calibrate-height|se3|0|calibrate-height"
  "se3-align|se3|0|align"
  "se3-clean|se3|0|clean"
  "se3-drives-assign|se3|0|drives assign E=robotic"
  "se3-firmware|se3|0|firmware firmware.bin"
  "4200-report|4200|0|report report.tar.gz"
  "se3-report|se3|0|report report.tar.gz"
  "4200-corrupt-checksum-offsets-show|4200|1|--virtual-fault corrupt-checksum offsets show"
  "4200-never-ready-calibrate-height|4200|1|--virtual-fault never-ready calibrate-height"
  "se3-library-failure-identify|se3|1|--virtual-fault library-failure=5 identify"
)
# The windowed program ends by the signal, after its last line (status 128 + SIGTERM).
if [ -n "${window}" ]; then
  cases+=(
    "window-4200-start|4200|143|"
    "window-se3-start|se3|143|"
  )
fi
# The detection's last exchange: the port opened without overlap (the second handle) and closed.
readonly kDetected="usb close 19201"

# 300 bytes that differ from their neighbours, so that a byte sent out of place shows.
write_firmware() {
  local i
  for ((i = 0; i < 300; i++)); do
    printf '%b' "\\x$(printf %02x $(((i * 37 + 11) % 256)))"
  done >"$1"
}

# Offsets that differ from the factory's, so that a restore writes each position.
write_offsets() {
  local model=$1 firmware=$2 offsets=$3
  printf '{"format": "kestova-offsets", "version": 1, "model": "%s", "firmware": "%s",\n' \
    "${model}" "${firmware}" >"$4"
  printf ' "time": "2026-01-01T00:00:00Z", "offsets": {%s}}\n' "${offsets}" >>"$4"
}

run_case() {
  local name=$1 model=$2 words=$3 dir="${work}/$1"
  mkdir -p "${dir}/settings"
  write_firmware "${dir}/firmware.bin"
  if [ "${model}" = 4200 ]; then
    write_offsets "Kestova 4200 Series" "4.21" \
      '"left_bin": 4, "right_bin": -6, "printer": 9, "recorder": -1, "pick_depth": 20' \
      "${dir}/restore.json"
  else
    write_offsets "Kestova SE-3" "1.37" \
      '"right_bin": 2, "printer": 140, "recorder": 115, "pick_depth": 160' "${dir}/restore.json"
  fi
  if [[ ${name} == window-* ]]; then
    run_window "${dir}" "${model}"
    return
  fi
  # shellcheck disable=SC2086 # the case's words are split on purpose
  (cd "${dir}" && KESTOVA_REGISTRY_DIR="${dir}/settings" "${kestova}" --virtual-loader "${model}" \
    --yes --trace trace.txt ${words} </dev/null >output.txt 2>&1)
}

# Starts the windowed program without a display, waits (at most 30 s) for its detection to show in
# the trace, then ends it as a session would; the status is the program's.
run_window() {
  local dir=$1 model=$2 pid status tries
  cd "${dir}"
  QT_QPA_PLATFORM=offscreen KESTOVA_REGISTRY_DIR="${dir}/settings" \
    "${window}" --virtual-loader "${model}" --trace trace.txt </dev/null >output.txt 2>&1 &
  pid=$!
  for ((tries = 0; tries < 300; tries++)); do
    grep -qF "${kDetected}" trace.txt 2>/dev/null && break
    kill -0 "${pid}" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "${pid}" 2>/dev/null || true
  status=0
  wait "${pid}" || status=$?
  return "${status}"
}

pids=()
for entry in "${cases[@]}"; do
  IFS='|' read -r name model status words <<<"${entry}"
  { run_case "${name}" "${model}" "${words}" && echo 0 || echo $?; } >"${work}/${name}.status" &
  pids+=($!)
done
wait "${pids[@]}"

# Compares one case's run with its golden file (or writes the golden file); says why it differs
# unless `quiet`.
check_case() {
  local name=$1 status=$2 words=$3 quiet=$4 dir="${work}/$1" got
  got=$(cat "${work}/${name}.status")
  if [ "${got}" != "${status}" ]; then
    if [ "${quiet}" = 0 ]; then
      echo "${name}: kestova ${words} ended with ${got}, not ${status}:" >&2
      sed 's/^/  /' "${dir}/output.txt" >&2
    fi
    return 1
  fi
  sed -E 's/^[0-9]+ ms /T ms /' "${dir}/trace.txt" >"${dir}/trace.normalised"
  if [ "${regenerate}" = 1 ]; then
    mkdir -p "${golden}"
    cp "${dir}/trace.normalised" "${golden}/${name}.trace"
  elif ! cmp -s "${golden}/${name}.trace" "${dir}/trace.normalised"; then
    if [ "${quiet}" = 0 ]; then
      echo "${name}: the trace of kestova ${words} differs from ${golden}/${name}.trace:" >&2
      diff -u "${golden}/${name}.trace" "${dir}/trace.normalised" | cut -c1-200 >&2 || true
    fi
    return 1
  fi
}

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name model status words <<<"${entry}"
  check_case "${name}" "${status}" "${words}" 1 && continue
  if [ "${regenerate}" = 0 ]; then
    # Once more, alone: a difference that a loaded machine made does not come again.
    echo "compare-traces: ${name} differs; running it again alone" >&2
    rm -rf "${work:?}/${name}"
    { run_case "${name}" "${model}" "${words}" && echo 0 || echo $?; } >"${work}/${name}.status"
    check_case "${name}" "${status}" "${words}" 0 && continue
  else
    check_case "${name}" "${status}" "${words}" 0 || true
  fi
  failures=$((failures + 1))
done

if [ "${regenerate}" = 1 ] && [ "${failures}" = 0 ]; then
  # A golden file without a case would never be compared again.
  for file in "${golden}"/*.trace; do
    base=$(basename "${file}" .trace)
    printf '%s\n' "${cases[@]}" | grep -q "^${base}|" || rm -f "${file}"
  done
  echo "compare-traces: ${#cases[@]} golden traces written to ${golden}"
elif [ "${failures}" != 0 ]; then
  echo "compare-traces: ${failures} of ${#cases[@]} cases differ" >&2
  exit 1
else
  echo "compare-traces: ${#cases[@]} traces as the golden files have them"
fi
