#!/usr/bin/env bash
# Fails when shellcheck finds anything, at any severity, in a shell script of scripts/ or .ci/ (or
# of tests/), or in the packages' maintainer scripts under cmake/ (run by /bin/sh).
# A sourced file names its shell with a "shellcheck shell=" line; files a script sources are
# followed from the script's own folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts=()
while IFS= read -r file; do
  if [[ "${file}" == *.sh ]] || head -n 1 "${file}" | grep -Eq '^#!.*\b(ba)?sh\b'; then
    scripts+=("${file}")
  fi
done < <(git ls-files scripts .ci tests | sort)
maintainer=(cmake/debian/postinst cmake/debian/postrm)
for file in cmake/debian/prerm cmake/rpm/*; do
  if [ -f "${file}" ] && [[ "${file}" != *.toml ]]; then maintainer+=("${file}"); fi
done
shellcheck --external-sources --source-path=SCRIPTDIR --severity=style "${scripts[@]}"
shellcheck --shell=sh --severity=style "${maintainer[@]}"
echo "check-shell: shellcheck finds nothing in ${#scripts[@]} scripts and" \
  "${#maintainer[@]} maintainer scripts"
