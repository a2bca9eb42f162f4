#!/usr/bin/env bash
# The console program's standard error where it is the journal's stream (JOURNAL_STREAM names
# that very file, as systemd sets it for a job): a failure's lines begin with <3>, a warning's with
# <4>; where standard error is another file, no line carries a priority.
#
#   JournalPriorityTest.sh KESTOVA
set -euo pipefail

kestova=$1
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT
failures=0
expect_lines() {
  local what=$1 file=$2
  shift 2
  local wanted
  wanted=$(printf '%s\n' "$@")
  if [ "$(cat "${file}")" != "${wanted}" ]; then
    echo "FAILED: ${what}: standard error was:" >&2
    cat "${file}" >&2
    failures=$((failures + 1))
  fi
}

# The stream as systemd names it: the file's device and inode (a redirection keeps both).
stream_of() {
  touch "$1"
  stat -c '%d:%i' "$1"
}

# A usage error: the failure's two lines.
stream=$(stream_of "${work}/err")
status=0
JOURNAL_STREAM=${stream} "${kestova}" --bogus identify 2>"${work}/err" || status=$?
[ "${status}" -eq 2 ] || { echo "FAILED: the usage error ended with ${status}" >&2; failures=$((failures + 1)); }
expect_lines "a usage error" "${work}/err" \
  "<3>kestova: '--bogus' is not an option of 'kestova identify'" \
  "<3>Run 'kestova help identify' for the usage."

# A warning: the settings store's damaged file moved aside, and the command goes on.
mkdir "${work}/registry"
echo 'not json{' >"${work}/registry/HKEY_CURRENT_USER.json"
stream=$(stream_of "${work}/warning")
JOURNAL_STREAM=${stream} KESTOVA_REGISTRY_DIR="${work}/registry" KESTOVA_LOCK_DIR="${work}" \
  "${kestova}" --virtual-loader 4200 drives >/dev/null 2>"${work}/warning"
if ! grep -q "^<4>Kestova Utilities: The settings file .* was damaged" "${work}/warning" ||
  grep -qv '^<[34]>' "${work}/warning"; then
  echo "FAILED: a warning's line: standard error was:" >&2
  cat "${work}/warning" >&2
  failures=$((failures + 1))
fi

# Standard error is not the journal's stream: a redirection made it another file.
stream=$(stream_of "${work}/journal")
JOURNAL_STREAM=${stream} "${kestova}" --bogus identify 2>"${work}/elsewhere" || true
expect_lines "not the journal" "${work}/elsewhere" \
  "kestova: '--bogus' is not an option of 'kestova identify'" \
  "Run 'kestova help identify' for the usage."

if [ "${failures}" -ne 0 ]; then exit 1; fi
echo "JournalPriorityTest: failures <3>, warnings <4>, and no priority off the journal"
