#!/usr/bin/env bash
# A short, bounded fuzzing run of every fuzz target: configure and build the fuzz preset, then run
# each fuzzer for a fixed time with a per-input time-out. Any crash or sanitizer report fails it.
# CI keeps each target's run to tens of seconds; FUZZ_MAX_TOTAL_TIME gives a longer one by hand.
# The preset builds the fuzzers alone (the target "fuzzers"), not the rest of the tree.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"
cd "$(dirname "$0")/.."

MAX_TOTAL_TIME="${FUZZ_MAX_TOTAL_TIME:-30}"
# Undefined behaviour is a finding, not a line in the log: the preset builds with
# -fno-sanitize-recover=undefined, and the runtime is told the same.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:${UBSAN_OPTIONS}}"
PER_INPUT_TIMEOUT="${FUZZ_TIMEOUT:-10}"
JOBS="${FUZZ_BUILD_JOBS:-2}"

cmake --preset fuzz
cmake --build --preset fuzz -j "${JOBS}"

build_dir=build/fuzz
mapfile -t fuzzers < <(find "${build_dir}/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ "${#fuzzers[@]}" -eq 0 ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi

# The fuzzers run side by side, as many at once as there are cores, each for its whole time; each
# one's output goes to its own log, shown when it ends.
# A fuzzer starts from its seeds in fuzz/seeds/NAME (inputs that pass the first checks, which
# blind mutation hardly finds) and mutates with the words of fuzz/NAME.dict, where there are any.
run_fuzzer() {
  local fuzzer=$1 name corpus artifacts
  local extra=()
  name=$(basename "${fuzzer}")
  corpus="${build_dir}/corpus/${name}"
  artifacts="${build_dir}/artifacts/${name}/"
  mkdir -p "${corpus}" "${artifacts}"
  if [ -d "fuzz/seeds/${name}" ]; then extra+=("fuzz/seeds/${name}"); fi
  if [ -f "fuzz/${name}.dict" ]; then extra+=("-dict=fuzz/${name}.dict"); fi
  "${fuzzer}" "${corpus}" "${extra[@]}" -max_total_time="${MAX_TOTAL_TIME}" \
    -timeout="${PER_INPUT_TIMEOUT}" -rss_limit_mb=2048 -artifact_prefix="${artifacts}" \
    -print_final_stats=1
}

# Waits for the oldest running fuzzer; shows its log; counts it when it failed.
failed=0
pids=()
names=()
wait_oldest() {
  local status=0
  wait "${pids[0]}" || status=$?
  echo "== ${names[0]}: ${MAX_TOTAL_TIME}s, status ${status}"
  if [ "${status}" -ne 0 ]; then
    cat "${build_dir}/${names[0]}.log"
    echo "fuzz-smoke: ${names[0]} failed with status ${status}" >&2
    failed=$((failed + 1))
  else
    # The final statistics (stat::...) and the last coverage line.
    grep -E '^stat::|DONE' "${build_dir}/${names[0]}.log" || true
  fi
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
}

slots=$(nproc)
for fuzzer in "${fuzzers[@]}"; do
  if [ "${#pids[@]}" -ge "${slots}" ]; then wait_oldest; fi
  name=$(basename "${fuzzer}")
  run_fuzzer "${fuzzer}" >"${build_dir}/${name}.log" 2>&1 &
  pids+=($!)
  names+=("${name}")
done
while [ "${#pids[@]}" -gt 0 ]; do wait_oldest; done
if [ "${failed}" -ne 0 ]; then
  exit 1
fi
echo "fuzz-smoke: ${#fuzzers[@]} fuzzers ran ${MAX_TOTAL_TIME}s each without a finding"
