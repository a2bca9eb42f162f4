# shellcheck shell=bash
# Sourced by the package checks: runs a package's maintainer script or scriptlet as if systemd ran
# the machine, on a machine where it does not. In a mount namespace of its own, /run is a new
# tmpfs with /run/systemd/system in it (what the scripts look for), and stand-ins for systemctl,
# deb-systemd-invoke, udevadm and systemd-sysusers come first on PATH: each records its words, one
# call a line, and does nothing. The host's /run stays as it was.
#
#   scriptlet_calls SCRIPT ARGUMENT...   the calls SCRIPT made, run by /bin/sh with ARGUMENTs
#
# scriptlet_environment (an array) may name more of the script's environment, as dpkg's
# DPKG_MAINTSCRIPT_PACKAGE, which deb-systemd-helper asks for.
#
# Needs root (or sudo in $sudo) for the namespace.

scriptlet_rig=$(mktemp -d)
scriptlet_environment=()
mkdir "${scriptlet_rig}/bin"
for stand_in in systemctl deb-systemd-invoke udevadm systemd-sysusers; do
  # shellcheck disable=SC2016 # the stand-in's own words
  printf '#!/bin/sh\necho "$(basename "$0") $*" >>"$KESTOVA_STAND_IN_LOG"\n' \
    >"${scriptlet_rig}/bin/${stand_in}"
  chmod 755 "${scriptlet_rig}/bin/${stand_in}"
done

scriptlet_calls() {
  local script=$1 log="${scriptlet_rig}/calls"
  shift
  : >"${log}"
  chmod 666 "${log}"
  # shellcheck disable=SC2016 # the namespace's shell expands them
  ${sudo:-} env "${scriptlet_environment[@]}" KESTOVA_STAND_IN_LOG="${log}" \
    PATH="${scriptlet_rig}/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
    unshare --mount --propagation private sh -c '
      mount -t tmpfs kestova-run /run && mkdir -p /run/systemd/system || exit 90
      script=$1
      shift
      sh "$script" "$@"
    ' scriptlet "${script}" "$@" || return
  cat "${log}"
}

scriptlet_rig_cleanup() { rm -rf "${scriptlet_rig}"; }
