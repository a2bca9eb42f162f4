#!/usr/bin/env bash
# The console program's shell completions, as the build wrote them from the parser's command tree,
# run in each shell: a command where a command stands, an option of the command typed with the
# program's own, an option's words (also after "="), a path where a file is asked for, and after
# help the commands again. bash and fish complete as they would at a prompt (fish's own
# `complete -C`); zsh's function runs with its completion builtins standing in, recording what
# they were offered.
#
#   CompletionsTest.sh FOLDER   (the build's completions folder: kestova.bash, _kestova, kestova.fish)
set -euo pipefail

folder=$1
failures=0
files=$(mktemp -d)
trap 'rm -rf "${files}"' EXIT
touch "${files}/unit-17.json" "${files}/unit-18.json"

# expect WHAT GOT WANTED...: every wanted word is among the words offered, one a line.
expect() {
  local what=$1 got=$2 word
  shift 2
  for word in "$@"; do
    if ! grep -qxF -- "${word}" <<<"${got}"; then
      echo "FAILED: ${what}: '${word}' not offered; offered:" >&2
      printf '  %s\n' "${got}" >&2
      failures=$((failures + 1))
    fi
  done
}
# refuse WHAT GOT WORD...: none of these words is offered.
refuse() {
  local what=$1 got=$2 word
  shift 2
  for word in "$@"; do
    if grep -qxF -- "${word}" <<<"${got}"; then
      echo "FAILED: ${what}: '${word}' offered" >&2
      failures=$((failures + 1))
    fi
  done
}

# The bash completion as shellcheck reads it (it runs in the user's shell: no quoting slips).
shellcheck --shell=bash "${folder}/kestova.bash" || failures=$((failures + 1))

# bash: the words of a command line, the last one being completed.
bash_offers() {
  # shellcheck disable=SC2016 # the inner shell's own variables
  bash --norc --noprofile -c '
    source "$1"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _kestova
    printf "%s\n" "${COMPREPLY[@]}"
  ' bash-completion "${folder}/kestova.bash" "$@"
}
# The completion is the one `complete` names for the program.
registered=$(bash --norc --noprofile -c 'source "$1"; complete -p kestova' x "${folder}/kestova.bash")
[ "${registered}" = "complete -F _kestova kestova" ] || {
  echo "FAILED: bash: the completion is registered as '${registered}'" >&2
  failures=$((failures + 1))
}
expect "bash: a command" "$(bash_offers kestova off)" offsets
expect "bash: the commands" "$(bash_offers kestova '')" identify offsets status report help drives
expect "bash: a command of a group" "$(bash_offers kestova offsets s)" show save
refuse "bash: a command of a group" "$(bash_offers kestova offsets s)" status
expect "bash: an option of the command" "$(bash_offers kestova status --p)" --prometheus
expect "bash: the program's option after a command" "$(bash_offers kestova offsets save --js)" --json
refuse "bash: another command's option" "$(bash_offers kestova identify --p)" --prometheus
expect "bash: an option's words" "$(bash_offers kestova --virtual-loader '')" 4200 se3
expect "bash: the word after an option's value" "$(bash_offers kestova --virtual-loader 4200 id)" identify
expect "bash: a value after '='" "$(bash_offers kestova --virtual-loader = s)" se3
expect "bash: a value within --option=" "$(bash_offers kestova --virtual-fault=empty)" \
  --virtual-fault=empty-reads=
expect "bash: a file" "$(bash_offers kestova offsets save "${files}/unit")" \
  "${files}/unit-17.json" "${files}/unit-18.json"
expect "bash: a file after an option" "$(bash_offers kestova --trace "${files}/unit-1")" \
  "${files}/unit-17.json"
expect "bash: help's commands" "$(bash_offers kestova help off)" offsets
expect "bash: help's commands of a group" "$(bash_offers kestova help offsets '')" show save restore factory
refuse "bash: no file after help" "$(bash_offers kestova help offsets save "${files}/unit")" \
  "${files}/unit-17.json"

# fish: its own completion of a command line.
fish_offers() {
  # shellcheck disable=SC2016 # fish's own variables
  fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "${folder}/kestova.fish" "$1" |
    cut -f 1
}
expect "fish: a command" "$(fish_offers 'kestova off')" offsets
expect "fish: a command of a group" "$(fish_offers 'kestova offsets s')" show save
expect "fish: an option of the command" "$(fish_offers 'kestova status --pro')" --prometheus
refuse "fish: another command's option" "$(fish_offers 'kestova identify --pro')" --prometheus
expect "fish: the program's option after a command" "$(fish_offers 'kestova drives --js')" --json
expect "fish: an option's words" "$(fish_offers 'kestova --virtual-loader ')" 4200 se3
expect "fish: a file" "$(fish_offers "kestova firmware ${files}/unit-1")" "${files}/unit-17.json"
refuse "fish: no file where none is asked" "$(fish_offers "kestova identify ${files}/unit-1")" \
  "${files}/unit-17.json"
expect "fish: help's commands" "$(fish_offers 'kestova help offsets ')" show save restore factory

# zsh: the function with _describe, _files, compadd and compset standing in.
zsh_offers() {
  # shellcheck disable=SC2016 # zsh's own variables
  zsh -f -c '
    _describe() { local name; for name in "${(@P)4}"; do print -r -- "${name%%:*}"; done; }
    _files() { print -r -- "<files>"; }
    compadd() { [[ $1 == -a ]] && print -rl -- "${(@P)2}"; }
    compset() { :; }
    file=$1
    shift
    words=("$@")
    CURRENT=$#
    source "$file"
  ' zsh-completion "${folder}/_kestova" "$@"
}
expect "zsh: the commands" "$(zsh_offers kestova off)" offsets identify
expect "zsh: a command of a group" "$(zsh_offers kestova drives '')" assign
expect "zsh: an option of the command" "$(zsh_offers kestova status --p)" --prometheus --json
refuse "zsh: another command's option" "$(zsh_offers kestova identify --p)" --prometheus
expect "zsh: an option's words" "$(zsh_offers kestova --virtual-loader '')" 4200 se3
expect "zsh: a value within --option=" "$(zsh_offers kestova --virtual-loader=s)" se3
expect "zsh: a file" "$(zsh_offers kestova offsets restore u)" "<files>"
expect "zsh: help's commands" "$(zsh_offers kestova help offsets '')" show factory
refuse "zsh: no file after help" "$(zsh_offers kestova help offsets save '')" "<files>"

if [ "${failures}" -ne 0 ]; then
  echo "CompletionsTest: ${failures} failure(s)" >&2
  exit 1
fi
echo "CompletionsTest: bash, fish and zsh complete commands, options, values and files"
