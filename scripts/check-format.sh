#!/usr/bin/env bash
# Fails when a C or C++ file of the project differs from what clang-format makes of it (.clang-format
# at the top of the tree); lists each such place.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"
cd "$(dirname "${BASH_SOURCE[0]}")/.."

mapfile -d '' files < <(find src tests fuzz bench -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)
clang-format --dry-run --Werror "${files[@]}"
echo "check-format: ${#files[@]} files formatted as .clang-format says"
