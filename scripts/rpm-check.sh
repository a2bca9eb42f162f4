#!/usr/bin/env bash
# Builds the RPM beside the Debian package from the default build and checks it: rpmlint finds no
# error (cmake/rpm/rpmlint.toml says how it reads the package), the RPM holds the same files as the
# .deb (every path, mode and byte), among them the udev rule, the print system's USB quirks file,
# the six systemd units, both manual pages, the desktop entry and the metainfo; its scriptlets
# handle the units as rpm's systemd macros do (checked with a recording systemctl where systemd
# does not run); it needs Qt 6 Widgets and nothing of a build; and it installs into a root of its
# own, where the installed console program runs on the virtual loader, and erases from it without a
# trace. Every wait is bounded.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"
cd "$(dirname "$0")/.."

build_dir="${1:-build/default}"

fail() {
  echo "rpm-check: FAILED: $*" >&2
  exit 1
}

# Both packages from one up-to-date build, in a folder of their own (the Debian package's check
# keeps its .deb in the build folder).
if [ ! -f "${build_dir}/CMakeCache.txt" ]; then cmake --preset default; fi
timeout 1800 cmake --build "${build_dir}" -j2
out="$(cd "${build_dir}" && pwd)/rpm-check"
rm -rf "${out}"
mkdir -p "${out}"
(cd "${build_dir}" && timeout 600 cpack -G "DEB;RPM" -B "${out}" >"${out}/cpack.log") || {
  cat "${out}/cpack.log" >&2
  fail "cpack could not make the packages"
}
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "${build_dir}/CPackConfig.cmake")
rpm_file=$(find "${out}" -maxdepth 1 -name "kestova-utilities-${version}-*.rpm" | sort | head -n 1)
deb_file=$(find "${out}" -maxdepth 1 -name "kestova-utilities_${version}_*.deb" | sort | head -n 1)
{ [ -n "${rpm_file}" ] && [ -n "${deb_file}" ]; } || fail "cpack made no RPM or no .deb in ${out}"
echo "rpm-check: built $(basename "${rpm_file}") beside $(basename "${deb_file}")"

# rpmlint: errors fail, the rest is shown.
set +e
rpmlint_log=$(timeout 300 rpmlint -c cmake/rpm/rpmlint.toml "${rpm_file}" 2>&1)
rpmlint_status=$?
set -e
printf '%s\n' "${rpmlint_log}"
summary=$(grep -E '^ *[0-9]+ packages and [0-9]+ specfiles checked; ' <<<"${rpmlint_log}" || true)
[ -n "${summary}" ] || fail "rpmlint ended with status ${rpmlint_status} and no summary"
errors=$(sed -E 's/.*checked; ([0-9]+) errors.*/\1/' <<<"${summary}")
warnings=$(sed -E 's/.*errors, ([0-9]+) warnings.*/\1/' <<<"${summary}")
{ [ "${errors}" = 0 ] && [ "${rpmlint_status}" -eq 0 ]; } ||
  fail "rpmlint reports ${errors} errors (status ${rpmlint_status})"

# The same files: every path that is no folder, with its mode and its bytes. The one difference is
# the zsh completion's folder, where each distribution's zsh looks: Debian's vendor-completions,
# site-functions elsewhere; the .deb's is moved there before the two are compared.
rpm_tree="${out}/rpm-tree"
deb_tree="${out}/deb-tree"
mkdir -p "${rpm_tree}" "${deb_tree}"
(cd "${rpm_tree}" && rpm2cpio "${rpm_file}" | cpio -idm --quiet --no-absolute-filenames)
dpkg-deb -x "${deb_file}" "${deb_tree}"
{ [ -f "${deb_tree}/usr/share/zsh/vendor-completions/_kestova" ] &&
  [ -f "${rpm_tree}/usr/share/zsh/site-functions/_kestova" ]; } ||
  fail "the zsh completion is not where Debian's and the RPM's zsh look"
mkdir "${deb_tree}/usr/share/zsh/site-functions"
mv "${deb_tree}/usr/share/zsh/vendor-completions/_kestova" "${deb_tree}/usr/share/zsh/site-functions/"
files_of() { (cd "$1" && find . ! -type d -printf '%M %P\n' | sort); }
if ! diff <(files_of "${deb_tree}") <(files_of "${rpm_tree}") >"${out}/lists.diff"; then
  cat "${out}/lists.diff" >&2
  fail "the RPM's files differ from the .deb's (< .deb, > RPM)"
fi
mapfile -t files < <(cd "${rpm_tree}" && find . ! -type d -printf '%P\n' | sort)
for file in "${files[@]}"; do
  cmp -s "${deb_tree}/${file}" "${rpm_tree}/${file}" || fail "/${file} differs between the packages"
done
for file in usr/lib/udev/rules.d/60-kestova-utilities.rules usr/share/cups/usb/kestova-utilities \
  usr/share/man/man1/kestova.1.gz usr/share/man/man1/kestova-utilities.1.gz \
  usr/share/applications/kestova-utilities.desktop \
  usr/share/metainfo/com.kestova.KestovaUtilities.metainfo.xml \
  usr/share/bash-completion/completions/kestova usr/share/fish/vendor_completions.d/kestova.fish \
  usr/lib/systemd/system/kestova-{status,clean,offsets-backup}.{service,timer}; do
  [ -f "${rpm_tree}/${file}" ] || fail "the RPM has no /${file}"
done
echo "rpm-check: the RPM holds the .deb's ${#files[@]} files, path, mode and bytes alike"

# The scriptlets do for the units what rpm's systemd macros write: the presets decide on the first
# installation, systemd reads the units on every installation, upgrade and erase, the running
# timers restart on an upgrade, and an erase disables and stops them all. Each scriptlet runs as
# rpm runs it, with $1 the count of the package's installations after it, as if systemd ran this
# machine (scripts/scriptlet-rig.sh: systemctl's calls are recorded, not made).
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
source scripts/scriptlet-rig.sh
trap 'scriptlet_rig_cleanup' EXIT
timers="kestova-clean.timer kestova-offsets-backup.timer kestova-status.timer"
services="kestova-clean.service kestova-offsets-backup.service kestova-status.service"
# expect_systemctl WHAT WANTED SCRIPTLET COUNT: the scriptlet's calls of systemctl, as wanted.
expect_systemctl() {
  local what=$1 wanted=$2 tag=$3 count=$4 body got
  body="${out}/${tag}.sh"
  rpm -qp --qf "%{${tag}}" "${rpm_file}" >"${body}"
  got=$(scriptlet_calls "${body}" "${count}" | grep '^systemctl ' || true)
  [ "${got}" = "${wanted}" ] || fail "${what}: the scriptlet called '${got}', not '${wanted}'"
}
expect_systemctl "an installation" "systemctl --no-reload preset ${timers}"$'\n'"systemctl daemon-reload" \
  POSTIN 1
expect_systemctl "an upgrade's %post" "systemctl daemon-reload" POSTIN 2
expect_systemctl "an upgrade's %preun" "" PREUN 1
expect_systemctl "an upgrade's %postun" "systemctl daemon-reload"$'\n'"systemctl try-restart ${timers}" \
  POSTUN 1
expect_systemctl "an erase's %preun" \
  "systemctl --no-reload disable --now ${timers}"$'\n'"systemctl stop ${services}" PREUN 0
expect_systemctl "an erase's %postun" "systemctl daemon-reload" POSTUN 0
echo "rpm-check: the scriptlets preset the timers on the first installation, reload systemd on" \
  "every change, restart the running timers on an upgrade, and disable and stop them on an erase"

# No folder of the system is the package's.
owned=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "${rpm_file}" | sed -n 's/^d[^ ]* //p')
if grep -Ev '^/usr/(lib|share/doc|share)/kestova-utilities(/schemas)?$' <<<"${owned}"; then
  fail "the RPM owns folders beyond its own"
fi
requires=$(rpm -qpR "${rpm_file}")
grep -q '^libQt6Widgets\.so\.6' <<<"${requires}" || fail "the RPM does not need Qt 6 Widgets"
if grep -Eq -- '-devel|libQt6(Test|Network|Sql|OpenGL)' <<<"${requires}"; then
  fail "the RPM needs what the program does not use"
fi

# Installed into a root of its own (its dependencies are this system's Debian packages, which rpm
# does not know of), run there, and erased again.
root="${out}/root"
mkdir -p "${root}"
# Debian's rpm keeps its database in the home folder unless told where; it warns that packages
# should go through alien, which is not what this is.
in_root=(rpm --root "${root}" --dbpath /var/lib/rpm)
timeout 120 "${in_root[@]}" --initdb
timeout 300 "${in_root[@]}" --nodeps --noscripts -i "${rpm_file}" 2>&1 | { grep -v '^rpm: ' || true; }
timeout 60 "${in_root[@]}" -V --nodeps kestova-utilities || fail "rpm -V finds the installed files changed"
model=$(KESTOVA_REGISTRY_DIR="${out}/settings" timeout 30 "${root}/usr/bin/kestova" \
  --virtual-loader se3 identify --json | python3 -c 'import json, sys; print(json.load(sys.stdin)["model"])')
[ "${model}" = "Kestova SE-3" ] || fail "the installed kestova identify printed '${model}'"
timeout 300 "${in_root[@]}" --nodeps --noscripts -e kestova-utilities 2>&1 | { grep -v '^rpm: ' || true; }
left=$(cd "${root}" && find . -path ./var -prune -o ! -type d -print)
[ -z "${left}" ] || fail "left after the erase: ${left}"
rm -rf "${out}"

echo "rpm-check: OK $(basename "${rpm_file}") (rpmlint: 0 errors, ${warnings} warnings; the .deb's" \
  "files; the units' scriptlets as the systemd macros write them; installed, ran, erased clean)"
