#!/usr/bin/env bash
# Builds the Debian package from the default build and checks it the way a technician meets it:
# lintian (errors fail), the desktop entry and the AppStream metainfo validated, installed with
# apt-get, the installed program's version, the monitoring jobs (their units verified and exposed
# at 2.5 or less by systemd's offline security analysis, their commands run as the jobs' user), a
# start from the desktop entry on the virtual loader under Xvfb (the window appears; closing it
# ends the program with status 0), and a purge that leaves nothing of the package behind. Needs
# root (or sudo) for apt-get. Every wait is bounded.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"
cd "$(dirname "$0")/.."

build_dir="${1:-build/default}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "package-check: FAILED: $*" >&2
  exit 1
}

# The package, from an up-to-date build.
if [ ! -f "${build_dir}/CMakeCache.txt" ]; then cmake --preset default; fi
timeout 1800 cmake --build "${build_dir}" -j2
rm -f "${build_dir}"/kestova-utilities_*.deb
(cd "${build_dir}" && timeout 600 cpack -G DEB)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "${build_dir}/CPackConfig.cmake")
package_file="kestova-utilities_${version}_$(dpkg --print-architecture).deb"
package="$(cd "${build_dir}" && pwd)/${package_file}"
{ [ -n "${version}" ] && [ -f "${package}" ]; } || fail "no ${package_file} in ${build_dir}"
echo "package-check: built ${package_file}"

depends=$(dpkg-deb -f "${package}" Depends)
echo "package-check: Depends: ${depends}"
grep -q 'libqt6widgets6' <<<"${depends}" || fail "the package does not depend on Qt 6 Widgets"
if grep -Eq -- '-dev\b|libqt6(test|network|sql|opengl)' <<<"${depends}"; then
  fail "the package depends on what the program does not use"
fi

# lintian: errors fail, the rest is shown.
lintian_log=$(mktemp)
set +e
timeout 600 lintian --fail-on error --allow-root --info "${package}" >"${lintian_log}" 2>&1
lintian_status=$?
set -e
cat "${lintian_log}"
[ "${lintian_status}" -eq 0 ] || fail "lintian reports errors (status ${lintian_status})"
lintian_warnings=$(grep -c '^W: ' "${lintian_log}" || true)
# Built as Debian hardens its packages: not one hardening tag, informational ones included
# (stack protector, fortified functions, PIE, RELRO, immediate binding).
if grep -E '^[EWI]: .*hardening-' "${lintian_log}"; then
  fail "lintian finds a program or library of the package not hardened"
fi
echo "package-check: lintian -I finds no hardening tag"
rm -f "${lintian_log}"

# The desktop entry and the metainfo as the package carries them.
contents=$(mktemp -d)
trap 'rm -rf "${contents}"' EXIT
dpkg-deb -x "${package}" "${contents}"
timeout 60 desktop-file-validate "${contents}/usr/share/applications/kestova-utilities.desktop"
timeout 60 appstreamcli validate --no-net "${contents}"/usr/share/metainfo/*.metainfo.xml
if command -v udevadm >/dev/null 2>&1 && udevadm verify --help >/dev/null 2>&1; then
  timeout 60 udevadm verify "${contents}"/usr/lib/udev/rules.d/*.rules
fi
# What the package puts on the system, to check after the purge.
mapfile -t package_files < <(dpkg-deb --fsys-tarfile "${package}" | tar -t | sed 's|^\./|/|')

# Install as a technician would.
if dpkg-query -W -f='${Status}' kestova-utilities 2>/dev/null | grep -q "ok installed"; then
  timeout 600 $sudo apt-get purge -y -qq kestova-utilities
fi
(cd "${build_dir}" && timeout 600 $sudo apt-get install -y -qq --no-install-recommends "./${package_file}")
[ "$(command -v kestova-utilities)" = /usr/bin/kestova-utilities ] ||
  fail "kestova-utilities is not /usr/bin/kestova-utilities"
shown_version=$(timeout 30 kestova-utilities --version)
[ "${shown_version}" = "Kestova Utilities ${version}" ] ||
  fail "--version printed '${shown_version}', expected 'Kestova Utilities ${version}'"
echo "package-check: ${shown_version}"
zcat /usr/share/man/man1/kestova-utilities.1.gz | grep -q '^\.TH KESTOVA-UTILITIES 1' ||
  fail "no manual page kestova-utilities(1)"
zcat /usr/share/man/man1/kestova.1.gz | grep -q '^\.TH KESTOVA 1' || fail "no manual page kestova(1)"
# The shells' completions where each shell looks; bash's completes a command from there.
for file in /usr/share/bash-completion/completions/kestova /usr/share/zsh/vendor-completions/_kestova \
  /usr/share/fish/vendor_completions.d/kestova.fish; do
  [ -f "${file}" ] || fail "no completion ${file}"
done
# shellcheck disable=SC2016 # the completion's own shell expands them
completed=$(bash --norc -c 'source "$1"; COMP_WORDS=(kestova sta); COMP_CWORD=1; _kestova
  printf "%s\n" "${COMPREPLY[@]}"' bash /usr/share/bash-completion/completions/kestova)
[ "${completed}" = status ] || fail "the installed bash completion offers '${completed}' for 'sta'"
echo "package-check: the completions of bash, zsh and fish installed; bash completes 'kestova sta'"
# The print system's USB backend is told to leave both loader models alone.
for product in 0033 0036; do
  grep -qx "0x0f25 0x${product} blacklist" /usr/share/cups/usb/kestova-utilities ||
    fail "the USB quirks file does not name 0f25:${product} as no printer"
done
cli_model=$(timeout 30 kestova --virtual-loader se3 identify --json | python3 -c \
  'import json, sys; print(json.load(sys.stdin)["model"])')
[ "${cli_model}" = "Kestova SE-3" ] || fail "kestova identify printed '${cli_model}'"

# The monitoring jobs: installed, valid, and disabled until the administrator enables them; the
# metrics as Prometheus reads them.
units=()
for job in status clean offsets-backup; do
  for kind in service timer; do
    unit=""
    for folder in /lib/systemd/system /usr/lib/systemd/system; do
      if [ -f "${folder}/kestova-${job}.${kind}" ]; then
        unit="${folder}/kestova-${job}.${kind}"
        break
      fi
    done
    [ -n "${unit}" ] || fail "the package has no kestova-${job}.${kind}"
    units+=("${unit}")
  done
done
if ls /etc/systemd/system/*.wants/kestova-* >/dev/null 2>&1; then
  fail "a kestova unit was enabled by the installation"
fi
man_check=()
command -v man >/dev/null 2>&1 || man_check=(--man=no)
timeout 120 systemd-analyze verify "${man_check[@]}" "${units[@]}" ||
  fail "systemd-analyze verify finds faults in the units"
echo "package-check: ${#units[@]} systemd units installed disabled and verified"

# The maintainer scripts do for the units what debhelper's do: systemd reads the units on every
# configure and removal, the running ones restart on an upgrade, and a removal stops them all.
# Each script runs as dpkg runs it, as if systemd ran this machine (scripts/scriptlet-rig.sh: the
# calls of systemctl and deb-systemd-invoke are recorded, not made).
source scripts/scriptlet-rig.sh
maintainer_scripts=$(mktemp -d)
trap 'rm -rf "${contents}" "${maintainer_scripts}"; scriptlet_rig_cleanup' EXIT
dpkg-deb -e "${package}" "${maintainer_scripts}"
scriptlet_environment=(DPKG_MAINTSCRIPT_PACKAGE=kestova-utilities)
job_units="kestova-clean.service kestova-clean.timer kestova-offsets-backup.service"
job_units+=" kestova-offsets-backup.timer kestova-status.service kestova-status.timer"
# expect_unit_calls WHAT WANTED SCRIPT ARGUMENT...: the script's calls of systemd, as wanted.
expect_unit_calls() {
  local what=$1 wanted=$2 got
  shift 2
  got=$(scriptlet_calls "$@" | grep -E '^(systemctl|deb-systemd-invoke) ' || true)
  [ "${got}" = "${wanted}" ] || fail "${what}: the maintainer script called '${got}', not '${wanted}'"
}
expect_unit_calls "an installation" "systemctl --system daemon-reload" \
  "${maintainer_scripts}/postinst" configure
expect_unit_calls "an upgrade" "systemctl --system daemon-reload"$'\n'"deb-systemd-invoke try-restart ${job_units}" \
  "${maintainer_scripts}/postinst" configure "${version}"
expect_unit_calls "the old package's prerm on an upgrade" "" "${maintainer_scripts}/prerm" upgrade "${version}"
expect_unit_calls "a removal's prerm" "deb-systemd-invoke stop ${job_units}" \
  "${maintainer_scripts}/prerm" remove
expect_unit_calls "a removal's postrm" "systemctl --system daemon-reload" \
  "${maintainer_scripts}/postrm" remove
expect_unit_calls "the old package's postrm on an upgrade" "" "${maintainer_scripts}/postrm" upgrade "${version}"
echo "package-check: the maintainer scripts reload systemd on install, upgrade and removal," \
  "restart the running units on an upgrade and stop them all on a removal"
# The jobs run as the package's own user, each exposed at 2.5 or less by the offline security
# analysis.
getent passwd _kestova >/dev/null || fail "the package did not make the jobs' user _kestova"
services=()
for unit in "${units[@]}"; do
  if [[ "${unit}" == *.service ]]; then services+=("${unit}"); fi
done
bash scripts/check-unit-exposure.sh "${services[@]}" || fail "a job's unit is exposed above 2.5"

# Each job's commands as its unit gives them, as far as a machine whose init is not systemd allows:
# the unit's environment and state folders (a scratch folder standing for %S, /var/lib), its user,
# groups and umask, no capabilities, an empty network namespace, the virtual loader; an ExecStartPre
# marked + with root's rights, as systemd runs it. The read-only file system and the device and
# system-call filters are systemd's own: only the offline analysis above covers them.
jobs_root=$(mktemp -d)
trap 'rm -rf "${contents}" "${maintainer_scripts}"; scriptlet_rig_cleanup; $sudo rm -rf "${jobs_root}"' EXIT
chmod 0755 "${jobs_root}"
mkdir "${jobs_root}/textfile"
unit_setting() { sed -n "s/^$2=//p" "$1"; }
run_unit_command() {
  local unit=$1 key=$2 line entry folder state="" user group groups
  local -a command environment
  line=$(unit_setting "${unit}" "${key}")
  [ -n "${line}" ] || return 0
  line=${line//%%/$'\001'}
  line=${line//%S/${jobs_root}/lib}
  line=${line//$'\001'/%}
  line=${line//\$\$/\$}
  environment=(PATH=/usr/bin:/bin)
  while IFS= read -r entry; do environment+=("${entry//%S/${jobs_root}/lib}"); done \
    < <(unit_setting "${unit}" Environment)
  for folder in $(unit_setting "${unit}" StateDirectory); do
    $sudo install -d -o _kestova -g _kestova -m 0755 "${jobs_root}/lib/${folder}"
    state="${state:+${state}:}${jobs_root}/lib/${folder}"
  done
  environment+=(STATE_DIRECTORY="${state}" TEXTFILE_DIR="${jobs_root}/textfile"
    KESTOVA_OPTIONS="--virtual-loader 4200")
  if [[ "${line}" == +* ]]; then
    eval "command=(${line#+})"
    (cd / && timeout 120 $sudo env -i "${environment[@]}" "${command[@]}")
    return
  fi
  eval "command=(${line})"
  user=$(unit_setting "${unit}" User)
  group=$(unit_setting "${unit}" Group)
  groups=$(unit_setting "${unit}" SupplementaryGroups)
  (umask "$(unit_setting "${unit}" UMask)" && cd / &&
    timeout 120 $sudo unshare --net setpriv --reuid="${user}" --regid="${group}" \
      --groups="${groups// /,}" --inh-caps=-all --bounding-set=-all --no-new-privs \
      env -i "${environment[@]}" "${command[@]}")
}
unit_file() { printf '%s\n' "${units[@]}" | grep "/kestova-$1.service\$"; }
state="${jobs_root}/lib/kestova-utilities"
# Status: the metrics in the state folder, readable by all, and node_exporter's link to them.
run_unit_command "$(unit_file status)" ExecStartPre || fail "the status job's link step failed"
run_unit_command "$(unit_file status)" ExecStart || fail "the status job failed as its user"
[ "$(readlink "${jobs_root}/textfile/kestova.prom")" = "${state}/status/kestova.prom" ] ||
  fail "the status job left no link to its metrics in the textfile folder"
# The jobs run on the virtual loader here, whose samples say so.
grep -q '^kestova_loader_up{model="Kestova 4200 Series",virtual="true"} 1$' \
  "${jobs_root}/textfile/kestova.prom" ||
  fail "the status job's metrics do not report the loader up"
[ "$(stat -c '%U %a' "${state}/status/kestova.prom")" = "_kestova 644" ] ||
  fail "the status job's metrics are $(stat -c '%U %a' "${state}/status/kestova.prom")"
[ "$(ls -A "${state}/status")" = "kestova.prom" ] ||
  fail "the status job left $(ls -A "${state}/status")"
# Offsets backup: 31 older saves there, 30 kept with the new one, all the user's own.
for second in $(seq 10 40); do
  $sudo install -o _kestova -g _kestova -m 0600 /dev/null \
    "${state}/offsets-2020-01-01T0000${second}Z.json"
done
run_unit_command "$(unit_file offsets-backup)" ExecStart ||
  fail "the offsets backup failed as its user"
backups=("${state}"/offsets-*.json)
{ [ "${#backups[@]}" -eq 30 ] && [ ! -e "${state}/offsets-2020-01-01T000011Z.json" ] &&
  [ -e "${state}/offsets-2020-01-01T000012Z.json" ]; } ||
  fail "the offsets backup kept ${#backups[@]} saves, or not the newest"
newest=$(printf '%s\n' "${backups[@]}" | sort -r | head -n 1)
{ python3 -c 'import json, sys; assert json.load(open(sys.argv[1]))["format"] == "kestova-offsets"' \
  "${newest}" && [ "$(stat -c '%U %a' "${newest}")" = "_kestova 600" ]; } ||
  fail "the new offsets save ${newest} is no offsets file of the user's own"
# Clean, and the settings store that all three share: the virtual loader keeps its memory there.
run_unit_command "$(unit_file clean)" ExecStart || fail "the printhead clean failed as its user"
{ [ -f "${state}/registry/HKEY_CURRENT_USER.json" ] &&
  [ "$(stat -c '%U %a' "${state}/registry")" = "_kestova 700" ]; } ||
  fail "the jobs' settings store is not the user's own in the state folder"
echo "package-check: the three jobs ran as _kestova (group lp, no network) on the virtual loader:" \
  "metrics linked for node_exporter, 30 backups kept, the settings store in the state folder"
metrics=$(timeout 30 kestova --virtual-loader 4200 status --prometheus)
grep -q '^kestova_loader_up{model="Kestova 4200 Series",virtual="true"} 1$' <<<"${metrics}" ||
  fail "kestova status --prometheus did not report the loader up"
timeout 60 promtool check metrics <<<"${metrics}" || fail "promtool rejects the metrics"
echo "package-check: kestova status --prometheus passes promtool check metrics"
# A robot-library call that never returns: the monitoring look still ends within its limit (20 s),
# with the loader told down and status 1.
started=${SECONDS}
hung_status=0
hung=$(timeout 60 kestova --virtual-loader 4200 --virtual-fault library-hang=GetRobotStatus \
  status --prometheus 2>/dev/null) || hung_status=$?
{ [ "${hung_status}" -eq 1 ] && grep -q '^kestova_loader_up{virtual="true"} 0$' <<<"${hung}"; } ||
  fail "a hung library call: status ended with ${hung_status} and '${hung}'"
[ $((SECONDS - started)) -lt 30 ] || fail "a hung library call held status for $((SECONDS - started)) s"
echo "package-check: a hung library call ends status within its limit ($((SECONDS - started)) s)"
# The shipped alerting rules, and what each does with such metrics over time.
timeout 60 promtool check rules docs/fleet/kestova-alerts.yml || fail "promtool rejects the rules"
(cd docs/fleet && timeout 60 promtool test rules kestova-alerts.test.yml) ||
  fail "an alerting rule does not do what kestova-alerts.test.yml says"
echo "package-check: the alerting rules pass promtool check rules and test rules"

# The fleet playbook from a fresh control machine, against this PC as its one loader PC (the
# virtual loader): the job settings written, the timers enabled where systemd runs, the state
# collected as one JSON document.
fleet=$(mktemp -d)
had_settings=0
[ -e /etc/default/kestova-utilities ] && had_settings=1
printf '[loaders]\nlocalhost ansible_connection=local ansible_python_interpreter=/usr/bin/python3\n' \
  >"${fleet}/inventory.ini"
ANSIBLE_NOCOLOR=1 timeout 300 ansible-playbook -i "${fleet}/inventory.ini" \
  -e 'kestova_options="--virtual-loader 4200"' -e "collect_root=${fleet}/collected" \
  docs/fleet/kestova-fleet.yml >"${fleet}/log" 2>&1 || {
  cat "${fleet}/log" >&2
  fail "the fleet playbook failed"
}
grep -i "systemd does not run here" "${fleet}/log" | sed 's/^ *"msg": /package-check: playbook: /' || true
python3 -c 'import json, sys; assert json.load(open(sys.argv[1]))["model"]' \
  "${fleet}/collected/localhost/status.json" ||
  fail "the playbook collected no status document"
[ "${had_settings}" -eq 1 ] || $sudo rm -f /etc/default/kestova-utilities
rm -rf "${fleet}"
echo "package-check: the fleet playbook ran against this PC and collected its status"

# Start from the installed desktop entry's virtual-loader action, find the window, close it.
exec_line=$(sed -n '/^\[Desktop Action virtual-4200\]/,/^\[/s/^Exec=//p' \
  /usr/share/applications/kestova-utilities.desktop)
[ -n "${exec_line}" ] || fail "the desktop entry has no virtual-loader action"
echo "package-check: starting '${exec_line}' under Xvfb"
settings=$(mktemp -d)
# shellcheck disable=SC2016 # the script the window run's own shell reads, its variables its own
run_window='
  set -u
  read -r -a command <<<"$1"
  "${command[@]}" &
  pid=$!
  # On the virtual loader the title of the main window says so.
  window=$(timeout 60 xdotool search --sync --onlyvisible \
    --name "^Kestova Utilities .* virtual loader\$" | head -n 1)
  if [ -z "${window}" ]; then
    echo "no window appeared" >&2
    kill "${pid}" 2>/dev/null
    exit 90
  fi
  echo "package-check: window ${window}: $(xwininfo -id "${window}" | grep -E "Map State")"
  timeout 10 xdotool windowfocus --sync "${window}"
  timeout 10 xdotool key Escape
  # The program must end by itself once its window closes.
  if ! timeout 30 tail --pid="${pid}" -f /dev/null; then
    echo "the program did not end after its window was closed" >&2
    kill "${pid}" 2>/dev/null
    exit 91
  fi
  wait "${pid}"
'
set +e
KESTOVA_REGISTRY_DIR="${settings}" XDG_RUNTIME_DIR="${settings}" \
  timeout 180 xvfb-run -a bash -c "${run_window}" run-window "${exec_line}"
window_status=$?
set -e
rm -rf "${settings}"
[ "${window_status}" -eq 0 ] || fail "the window run ended with status ${window_status}"
echo "package-check: the window appeared and closing it ended the program with status 0"

# Remove it again: nothing of the package may stay, nor the status job's link in the textfile folder
# that /etc/default/kestova-utilities names (another file's link there stays).
had_job_settings=0
[ -e /etc/default/kestova-utilities ] && had_job_settings=1
if [ "${had_job_settings}" -eq 0 ]; then
  echo "TEXTFILE_DIR=${jobs_root}/textfile" | $sudo tee /etc/default/kestova-utilities >/dev/null
  $sudo ln -sfn /var/lib/kestova-utilities/status/kestova.prom "${jobs_root}/textfile/kestova.prom"
  $sudo ln -s /var/lib/other/other.prom "${jobs_root}/textfile/other.prom"
fi
# A timer the site enabled: a removal stops it (where systemd runs, it is gone from systemd's list;
# where it does not, the removal keeps its link, as debhelper keeps an enabled unit's state), and
# the purge takes its link away.
wants=/etc/systemd/system/timers.target.wants/kestova-status.timer
had_enabled=0
[ -e "${wants}" ] || [ -L "${wants}" ] && had_enabled=1
if [ -d /run/systemd/system ]; then
  timeout 60 $sudo systemctl enable --now kestova-status.timer
  [ "$(systemctl is-active kestova-status.timer)" = active ] || fail "the enabled timer is not active"
  timeout 600 $sudo apt-get remove -y -qq kestova-utilities
  [ "$(systemctl is-active kestova-status.timer || true)" != active ] ||
    fail "the timer still runs after the removal"
  if systemctl list-timers --all --no-legend | grep -q kestova-status.timer; then
    fail "systemd still lists the timer after the removal"
  fi
  echo "package-check: an enabled and started timer stopped and gone from systemd after the removal"
else
  timeout 60 $sudo systemctl enable kestova-status.timer >/dev/null 2>&1 ||
    $sudo ln -s /usr/lib/systemd/system/kestova-status.timer "${wants}"
  timeout 600 $sudo apt-get remove -y -qq kestova-utilities
  [ -L "${wants}" ] || fail "the removal lost the site's enabled timer (debhelper keeps it)"
  echo "package-check: systemd does not run here: the removal's calls were checked with stand-ins," \
    "and the enabled timer's link stays until the purge"
fi
timeout 600 $sudo apt-get purge -y -qq kestova-utilities
if [ "${had_enabled}" -eq 0 ] && { [ -e "${wants}" ] || [ -L "${wants}" ]; }; then
  fail "the purge left the enabled timer's link ${wants}"
fi
if [ "${had_job_settings}" -eq 0 ]; then
  $sudo rm -f /etc/default/kestova-utilities
  { [ ! -L "${jobs_root}/textfile/kestova.prom" ] && [ -L "${jobs_root}/textfile/other.prom" ]; } ||
    fail "the removal left the status job's link, or took another: $(ls "${jobs_root}/textfile")"
else
  echo "package-check: /etc/default/kestova-utilities was there before:" \
    "the removal of the status job's link is not checked"
fi
$sudo rm -rf "${jobs_root}"
if dpkg-query -W -f='${Status}' kestova-utilities 2>/dev/null | grep -Eq "ok (installed|config-files)"; then
  fail "dpkg still lists kestova-utilities after the purge"
fi
left=()
for path in "${package_files[@]}"; do
  path="${path%/}"
  # Shared folders of the system may stay; folders of the package may not.
  if [ -e "${path}" ] && { [ ! -d "${path}" ] || [[ "${path}" == *kestova* ]]; }; then
    left+=("${path}")
  fi
done
[ "${#left[@]}" -eq 0 ] || fail "left after the purge: ${left[*]}"

echo "package-check: OK ${package_file} (lintian: no errors, ${lintian_warnings} warnings;" \
  "installed, started, closed with status 0, purged clean)"
