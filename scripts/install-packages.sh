#!/usr/bin/env bash
# Installs the Debian packages named after LABEL that are not installed yet; does nothing when all
# are there. Uses sudo when not run as root. The setup scripts call it with their lists.
#
#   scripts/install-packages.sh LABEL PACKAGE...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"

label=$1
shift

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "$label: all packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "$label: installed ${missing[*]}"
