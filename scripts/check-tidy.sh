#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the top of the tree) over the project's own C++ sources under src/,
# Linux ones only (a win32/ folder needs the Windows headers), with the compile commands of a build
# (build/default unless given). Fails on any finding. Needs the build configured, not built.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
build=${1:-build/default}

if [ ! -f "${build}/compile_commands.json" ]; then
  echo "check-tidy: no ${build}/compile_commands.json; configure first (cmake --preset default)" >&2
  exit 2
fi

jobs=$(nproc)
# Our headers only, by this tree's absolute path (a build folder holds no header of ours).
header_filter="^$(printf '%s' "${root}/src/" | sed 's/[][\\.*^$+?(){}|]/\\&/g')"

# The files to check, as the compile commands name them: the sources under src/ but none in a
# win32/ folder. A source the build does not compile has no flags to be checked with.
mapfile -t files < <(python3 - "${build}/compile_commands.json" "${root}/src/" <<'PY'
import json, os, sys
entries = json.load(open(sys.argv[1]))
src = sys.argv[2]
seen = set()
for entry in entries:
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(src) and "/win32/" not in path[len(src) - 1:] and path.endswith(".cpp"):
        seen.add(path)
print("\n".join(sorted(seen)))
PY
)
if [ "${#files[@]}" -eq 0 ]; then
  echo "check-tidy: no source under src/ in ${build}/compile_commands.json" >&2
  exit 2
fi

runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [ -n "${runner}" ]; then
  # Its file arguments are patterns: the exact paths, escaped and anchored.
  patterns=()
  for file in "${files[@]}"; do
    patterns+=("^$(printf '%s' "${file}" | sed 's/[][\\.*^$+?(){}|]/\\&/g')\$")
  done
  "${runner}" -p "${build}" -j "${jobs}" -quiet -header-filter="${header_filter}" "${patterns[@]}"
else
  tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
  printf '%s\0' "${files[@]}" |
    xargs -0 -P "${jobs}" -n 1 "${tidy}" -p "${build}" --quiet --header-filter="${header_filter}"
fi
echo "check-tidy: ${#files[@]} files hold .clang-tidy"
