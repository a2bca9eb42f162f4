# shellcheck shell=bash
# Sourced by the CI scripts after `set -euo pipefail`: the command that ends a script with a status
# other than 0 says so on stderr, with the script, its line and the command, so that no failure in a
# CI log goes without a line of its own. Only the first such line of a run is printed (a failing
# function fails its caller too), and only by the script's own shell: inside a command substitution
# a failing command need not end anything, and where it does, the substitution fails in this shell.
set -o errtrace
kestova_failure_told=""
kestova_tell_failure() {
  [[ -z "$kestova_failure_told" && "$BASHPID" == "$$" ]] || return 0
  kestova_failure_told=1
  echo "$(basename "$3") line $2: \`$4\` failed with status $1" >&2
}
trap 'kestova_tell_failure $? "$LINENO" "${BASH_SOURCE[0]:-$0}" "$BASH_COMMAND"' ERR
