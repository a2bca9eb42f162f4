#!/usr/bin/env bash
# Fails when a systemd service of the project is exposed above the limit (2.5 of 10) by the offline
# analysis of `systemd-analyze security`, naming each such unit and its score; prints every score.
# Takes the unit files (the installed ones, or resources/systemd/*.service when none are given).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"

limit=2.5
units=("$@")
if [ "${#units[@]}" -eq 0 ]; then
  units=("$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"/resources/systemd/*.service)
fi

over=()
for unit in "${units[@]}"; do
  name=$(basename "${unit}")
  analysis=$(timeout 60 systemd-analyze security --offline=true --no-pager "${unit}" 2>&1) || {
    echo "${analysis}" >&2
    echo "check-unit-exposure: systemd-analyze cannot analyse ${name}" >&2
    exit 1
  }
  score=$(sed -n 's/^.*Overall exposure level for .*: \([0-9][0-9.]*\) .*$/\1/p' <<<"${analysis}")
  if [ -z "${score}" ]; then
    echo "${analysis}" >&2
    echo "check-unit-exposure: no exposure level for ${name}" >&2
    exit 1
  fi
  if awk -v score="${score}" -v limit="${limit}" 'BEGIN { exit !(score > limit) }'; then
    # What the analysis holds against the unit, for the log.
    grep '✗' <<<"${analysis}" >&2 || true
    over+=("${name} at ${score}")
  fi
  echo "check-unit-exposure: ${name}: ${score}"
done
if [ "${#over[@]}" -gt 0 ]; then
  for entry in "${over[@]}"; do
    echo "check-unit-exposure: FAILED: ${entry}, above ${limit}" >&2
  done
  exit 1
fi
echo "check-unit-exposure: ${#units[@]} services at ${limit} or less"
