#!/usr/bin/env bash
# A short, bounded fuzzing run of every fuzz target: configure and build the fuzz preset, then run
# each fuzzer for a fixed time with a per-input time-out. Any crash or sanitizer report fails it.
# CI keeps each target's run to tens of seconds; FUZZ_MAX_TOTAL_TIME gives a longer one by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

MAX_TOTAL_TIME="${FUZZ_MAX_TOTAL_TIME:-30}"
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

for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "${fuzzer}")
  corpus="${build_dir}/corpus/${name}"
  artifacts="${build_dir}/artifacts/${name}/"
  mkdir -p "${corpus}" "${artifacts}"
  echo "== ${name}: ${MAX_TOTAL_TIME}s"
  "${fuzzer}" "${corpus}" -max_total_time="${MAX_TOTAL_TIME}" -timeout="${PER_INPUT_TIMEOUT}" \
    -rss_limit_mb=2048 -artifact_prefix="${artifacts}" -print_final_stats=1
done
