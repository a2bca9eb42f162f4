#!/usr/bin/env bash
# The direct USB link through the real kernel: a small virtual machine (QEMU under TCG, Debian's
# own kernel) joins a USB printer gadget to the usblp driver with dummy_hcd. The device side is
# kestova-gadget-loader (the virtual loader's mechanics behind /dev/g_printer0); the host side is
# the console program `kestova --direct-link`: no robot library at all, the loader found by its
# USB vendor and product, so every byte goes through usblp.
#
# For each model (vendor 0F25, product 0036 for the 4200 series, 0033 for the SE-3): identify,
# offsets show, save, restore (changed values, then the saved ones), factory, calibrate-height,
# a firmware update of 4 MiB that the device side checks byte for byte, the same with a loader
# slow to take the last block, an unplug (UDC unbound) while a firmware transfer is under way, and
# the link working again once the gadget is back.
#
#   scripts/usb-rig.sh [BUILD_DIR]        (default build/default; the three programs are built)
#   scripts/usb-rig.sh --can-run          exit 0 when this machine can run the VM at all (QEMU
#                                         installed or installable, and it emulates: TCG; no KVM
#                                         is needed), else says why and exits 1
#
# Knobs: USB_RIG_TIMEOUT (seconds for the whole VM, default 480), USB_RIG_MODELS ("4200 se3"),
# USB_RIG_FIRMWARE_SIZE (bytes, default 4194304), USB_RIG_VERBOSE=1 (the device side logs every
# frame, packet and host read request), USB_RIG_CACHE (where the kernel package is kept,
# default build/usb-rig/cache).
# Prints PASS or FAIL for every step and exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fail-trap.sh"
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" = --can-run ]; then
  if ! bash scripts/install-packages.sh usb-rig qemu-system-x86 busybox-static cpio kmod >&2; then
    echo "usb-rig: the packages qemu-system-x86, busybox-static, cpio and kmod cannot be installed"
    exit 1
  fi
  if ! qemu-system-x86_64 -accel help 2>/dev/null | grep -qx tcg; then
    echo "usb-rig: qemu-system-x86_64 does not run here or cannot emulate (no TCG)"
    exit 1
  fi
  exit 0
fi

build=${1:-build/default}
timeout_s=${USB_RIG_TIMEOUT:-720}
models=${USB_RIG_MODELS:-"4200 se3"}
firmware_size=${USB_RIG_FIRMWARE_SIZE:-4194304}
gadget_options=""
if [ "${USB_RIG_VERBOSE:-0}" = 1 ]; then gadget_options="--verbose"; fi
cache=${USB_RIG_CACHE:-$root/build/usb-rig/cache}
work=$root/build/usb-rig/work
started=$(date +%s)

bash scripts/install-packages.sh usb-rig qemu-system-x86 busybox-static cpio kmod

# --- The programs under test ---
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "usb-rig: $build is not a configured build directory" >&2
  exit 2
fi
cmake --build "$build" --target kestova kestova-gadget-loader
kestova=$build/src/app/kestova
gadget=$build/src/sim/gadget/kestova-gadget-loader
for f in "$kestova" "$gadget"; do
  [ -f "$f" ] || { echo "usb-rig: $f was not built" >&2; exit 2; }
done

# --- Debian's kernel and its modules, fetched once ---
mkdir -p "$cache"
kpkg=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
[ -n "$kpkg" ] || { echo "usb-rig: no kernel package named by linux-image-amd64" >&2; exit 2; }
if ! ls "$cache/$kpkg"_*.deb >/dev/null 2>&1; then
  (cd "$cache" && apt-get download "$kpkg")
fi
kdir=$cache/$kpkg
if [ ! -d "$kdir/lib/modules" ]; then
  rm -rf "$kdir.tmp"
  dpkg-deb -x "$(find "$cache" -maxdepth 1 -name "${kpkg}_*.deb" | sort | head -1)" "$kdir.tmp"
  mv "$kdir.tmp" "$kdir"
fi
kver=$(find "$kdir/lib/modules" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | head -1)
depmod -b "$kdir" "$kver"

# --- The initramfs ---
rm -rf "$work"
mkdir -p "$work/root"/{bin,mod,opt/kestova,lib64,proc,sys,dev,tmp}
cp /bin/busybox "$work/root/bin/busybox"
# The modules in load order, each once.
modules=()
for m in dummy_hcd usb_f_printer usblp usbmon; do
  while read -r _ path _; do
    name=$(basename "$path")
    case " ${modules[*]:-} " in *" $name "*) ;; *) modules+=("$name"); cp "$path" "$work/root/mod/" ;; esac
  done < <(modprobe -d "$kdir" -S "$kver" --show-depends "$m" | grep '^insmod ')
done
printf '%s\n' "${modules[@]}" > "$work/root/mod/order"
cp "$kestova" "$gadget" "$work/root/opt/kestova/"
for f in "$kestova" "$gadget"; do
  ldd "$f" | awk '/=> \// {print $3} /^\t\/lib64\// {print $1}' | while read -r lib; do
    mkdir -p "$work/root$(dirname "$lib")"
    cp -L "$lib" "$work/root$lib"
  done
done
cp -L /lib64/ld-linux-x86-64.so.2 "$work/root/lib64/"

cat > "$work/root/init" <<INIT
#!/bin/busybox sh
/bin/busybox --install -s /bin
echo
export PATH=/bin HOME=/tmp
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
mount -t debugfs none /sys/kernel/debug
# The loader's lock, which every program takes.
mkdir -p /run/lock
for m in \$(cat /mod/order); do insmod /mod/\$m || echo "RIG-NOTE insmod \$m failed"; done
mount -t configfs none /sys/kernel/config
models="$models"
FW_SIZE=$firmware_size
GADGET_OPTIONS="$gadget_options"
INIT
cat >> "$work/root/init" <<'INIT'
K=/opt/kestova/kestova
GL=/opt/kestova/kestova-gadget-loader
G=/sys/kernel/config/usb_gadget/loader
FW=/tmp/firmware.fzp
# The printer gadget's request queue and the size of usblp's write blocks.
QLEN=10
BLOCK=8192
UDC_NAME=

result() {  # model step PASS|FAIL [detail]
  echo "RIG-RESULT $1 $2 $3${4:+ $4}"
}
show() {  # a file's lines, indented, for the log
  sed 's/^/    | /' "$1"
}

# kestova without any robot library: the loader is the USB device the kernel's usblp driver binds.
tool() {
  "$K" --direct-link --yes "$@"
}

wait_for() {  # path, tenths of a second
  n=0
  while [ ! -e "$1" ] && [ $n -lt "$2" ]; do sleep 0.1; n=$((n + 1)); done
  [ -e "$1" ]
}

bind() {
  echo "$UDC_NAME" > $G/UDC
  wait_for /dev/g_printer0 100 && wait_for /dev/usb/lp0 100
}

unbind() {
  echo "" > $G/UDC
  n=0
  while [ -e /dev/usb/lp0 ] && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
}

start_gadget() {  # extra options
  "$GL" --model "$model" --usbmon /sys/kernel/debug/usb/usbmon/0u --expect-firmware $FW_SIZE $GADGET_OPTIONS "$@" \
    >> /tmp/gadget-$model.log 2>&1 &
  GPID=$!
  # The device side is up once it says so.
  n=0
  while ! grep -q "loader on" /tmp/gadget-$model.log && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
}

stop_gadget() {
  kill $GPID 2>/dev/null
  wait $GPID 2>/dev/null
}

# step NAME COMMAND...: runs the tool, PASS on exit status 0.
step() {
  name=$1; shift
  tool "$@" > /tmp/out 2> /tmp/err
  st=$?
  if [ $st -eq 0 ]; then
    result $model "$name" PASS
    return 0
  fi
  result $model "$name" FAIL "exit $st"
  show /tmp/out; show /tmp/err
  return 1
}

# The offsets as `offsets show` prints them, into a file.
offsets_into() {
  tool offsets show > "$1" 2> /tmp/err || { show /tmp/err; return 1; }
}

same() {  # name, expected file, actual file
  if cmp -s "$2" "$3"; then
    result $model "$1" PASS
  else
    result $model "$1" FAIL "read back differs"
    echo "    expected:"; show "$2"; echo "    read back:"; show "$3"
  fi
}

mkdir -p $G && cd $G
echo 0x0f25 > idVendor
mkdir -p strings/0x409; echo KV00A1234567 > strings/0x409/serialnumber
echo "Kestova" > strings/0x409/manufacturer
mkdir -p functions/printer.usb0 configs/c.1
echo $QLEN > functions/printer.usb0/q_len
ln -s functions/printer.usb0 configs/c.1/
cd /
UDC_NAME=$(ls /sys/class/udc | head -1)
"$GL" make-firmware $FW $FW_SIZE || echo "RIG-NOTE the firmware file could not be made"

for model in $models; do
  case $model in se3) pid=0x0033 ;; *) pid=0x0036 ;; esac
  echo $pid > $G/idProduct
  if ! bind; then
    result $model gadget-up FAIL "no /dev/g_printer0 or /dev/usb/lp0"
    continue
  fi
  result $model gadget-up PASS "$(cat /sys/class/usbmisc/lp0/device/../idVendor 2>/dev/null):$(cat /sys/class/usbmisc/lp0/device/../idProduct 2>/dev/null)"
  start_gadget

  if step identify identify; then
    if grep -q "$( [ $model = se3 ] && echo 'SE-3' || echo '4200')" /tmp/out; then
      result $model identify-model PASS "$(head -1 /tmp/out)"
    else
      result $model identify-model FAIL "$(head -1 /tmp/out)"
    fi
  fi
  step offsets-show offsets show && cp /tmp/out /tmp/offsets-before
  step offsets-save offsets save /tmp/saved.json
  # The saved file with the right-bin offset changed: a restore that reached the loader shows it.
  sed 's/"right_bin": -\{0,1\}[0-9]*/"right_bin": 5/' /tmp/saved.json > /tmp/changed.json
  step offsets-restore-changed offsets restore /tmp/changed.json
  offsets_into /tmp/offsets-changed
  if grep -q "Right Bin: *5$" /tmp/offsets-changed; then
    result $model offsets-changed-read-back PASS
  else
    result $model offsets-changed-read-back FAIL; show /tmp/offsets-changed
  fi
  step offsets-factory offsets factory
  # The whole restore with a monitoring look every half second beside it, as the status timer
  # would run one: each look finds the loader in service (held by the restore) or answered, never
  # down, and the restore is done with every offset right.
  rm -f /tmp/stop-looks /tmp/looks.out
  (
    while [ ! -e /tmp/stop-looks ]; do
      "$K" --direct-link --job status --prometheus >> /tmp/looks.out 2>&1
      echo "look exit $?" >> /tmp/looks.out
      sleep 0.5
    done
  ) &
  LPID=$!
  step offsets-restore offsets restore /tmp/saved.json
  touch /tmp/stop-looks; wait $LPID
  offsets_into /tmp/offsets-after
  same offsets-read-back-equal /tmp/offsets-before /tmp/offsets-after
  looks=$(grep -c '^look exit' /tmp/looks.out)
  in_service=$(grep -c '^kestova_loader_in_service 1$' /tmp/looks.out)
  if [ "$in_service" -gt 0 ] && ! grep -q '^kestova_loader_up 0$' /tmp/looks.out &&
    ! grep -q '^look exit [^0]' /tmp/looks.out; then
    result $model looks-beside-restore PASS "$looks looks, $in_service in service"
  else
    result $model looks-beside-restore FAIL "$looks looks, $in_service in service"; show /tmp/looks.out
  fi

  # A loader that answers every read request at once: a status packet from before each frame
  # waits ahead of its reply. The restore still takes each reply as its own.
  stop_gadget
  start_gadget --chatty
  step chatty-restore offsets restore /tmp/changed.json
  offsets_into /tmp/offsets-chatty
  if grep -q "Right Bin: *5$" /tmp/offsets-chatty; then
    result $model chatty-read-back PASS
  else
    result $model chatty-read-back FAIL; show /tmp/offsets-chatty
  fi
  stop_gadget
  start_gadget
  step calibrate-height calibrate-height

  t0=$(date +%s)
  step firmware firmware $FW
  t1=$(date +%s)
  sleep 1
  line=$(grep "firmware OK\|firmware BAD" /tmp/gadget-$model.log | tail -1)
  case $line in
    *"firmware OK"*) result $model firmware-bytes PASS "${line#gadget: } ($((t1 - t0)) s)" ;;
    *) result $model firmware-bytes FAIL "${line:+${line#gadget: }}${line:-the device side reported no firmware}"; show /tmp/gadget-$model.log ;;
  esac

  # A loader slow to take the end of the file: it stops reading until the host driver holds
  # only the last block, and takes it 1.5 s later. usblp has taken the tool's last write call by
  # then, and closing the device cancels a block still on its way: the tool must wait for it.
  stop_gadget
  blocks=$(( (FW_SIZE + BLOCK - 1) / BLOCK ))
  pause_at=$(( (blocks - 1 - QLEN) * BLOCK ))
  [ $pause_at -gt 0 ] || pause_at=1
  start_gadget --pause-firmware-at $pause_at
  seen=$(grep -c "firmware OK\|firmware BAD" /tmp/gadget-$model.log)
  # The program itself in the background (not a shell function's subshell), so that the kill
  # below ends it and its hold on the loader.
  "$K" --direct-link --yes firmware $FW > /tmp/out 2> /tmp/err &
  TPID=$!
  n=0
  while [ "$(grep -c "firmware OK\|firmware BAD" /tmp/gadget-$model.log)" = "$seen" ] && [ $n -lt 200 ]; do
    sleep 0.1; n=$((n + 1))
  done
  # The verdict is the device side's; the tool's 30 s wait for the restart adds nothing here.
  kill -9 $TPID 2>/dev/null; wait $TPID 2>/dev/null
  line=$(grep "firmware OK\|firmware BAD" /tmp/gadget-$model.log | tail -1)
  if [ $n -lt 200 ] && [ -z "${line##*firmware OK*}" ]; then
    result $model firmware-slow-last-block PASS "${line#gadget: }"
  else
    result $model firmware-slow-last-block FAIL "${line:+${line#gadget: }}${line:-the device side reported nothing}"
    show /tmp/out; show /tmp/err
  fi

  # Unplugged in the middle of a transfer: the device side stops taking bytes after a quarter of
  # the file, the host's write waits, and the UDC is unbound under it.
  stop_gadget
  hold=$((FW_SIZE / 4))
  start_gadget --hold-firmware-after $hold
  # The program itself in the background, so that its status is the one waited for.
  "$K" --direct-link --yes firmware $FW > /tmp/out 2> /tmp/err &
  TPID=$!
  n=0
  while ! grep -q "firmware held" /tmp/gadget-$model.log && [ $n -lt 200 ]; do sleep 0.1; n=$((n + 1)); done
  unbind
  wait $TPID; status=$?
  stop_gadget
  if [ $status -ne 0 ] && grep -q "Failed to update firmware - " /tmp/err; then
    result $model unplug-reported PASS "exit $status: $(grep '^kestova:' /tmp/err | head -1)"
  else
    result $model unplug-reported FAIL "exit $status"; show /tmp/out; show /tmp/err
  fi

  if bind; then
    start_gadget
    step after-replug offsets show
    stop_gadget
  else
    result $model after-replug FAIL "the gadget did not come back"
  fi
  unbind
  echo "RIG-LOG $model device side:"; show /tmp/gadget-$model.log
done
echo "RIG-END"
poweroff -f
INIT
chmod +x "$work/root/init"
(cd "$work/root" && find . | cpio -o -H newc --quiet | gzip -1 > "$work/initrd.gz")

# --- The run ---
echo "usb-rig: booting $kver under TCG (at most ${timeout_s} s) for: $models"
vm_start=$(date +%s)
set +e
timeout --kill-after=10 "$timeout_s" qemu-system-x86_64 -accel tcg -m 768 -nographic -no-reboot \
  -kernel "$kdir/boot/vmlinuz-$kver" -initrd "$work/initrd.gz" \
  -append "console=ttyS0 panic=-1 loglevel=3" < /dev/null > "$work/console.log" 2>&1
qemu_status=$?
set -e
vm_end=$(date +%s)
tr -d '\r' < "$work/console.log" > "$work/console.txt"

echo
echo "usb-rig: results"
failed=0
while read -r _ model step verdict detail; do
  printf '  %-5s %-28s %s%s\n' "$model" "$step" "$verdict" "${detail:+  ($detail)}"
  [ "$verdict" = PASS ] || failed=$((failed + 1))
done < <(grep -o 'RIG-RESULT .*' "$work/console.txt")
passed=$(grep -o 'RIG-RESULT .*' "$work/console.txt" | grep -c ' PASS' || true)
if ! grep -q 'RIG-END' "$work/console.txt"; then
  echo "  the VM did not finish (qemu exit $qemu_status): see $work/console.txt"
  failed=$((failed + 1))
fi
if [ "$passed" -eq 0 ]; then failed=$((failed + 1)); fi
if [ "$failed" -ne 0 ]; then
  echo
  echo "usb-rig: console of the VM:"
  grep -v 'RIG-RESULT ' "$work/console.txt" | sed 's/^/  /' | tail -200
fi
echo
echo "usb-rig: $passed passed, $failed failed; VM $((vm_end - vm_start)) s, whole run $((vm_end - started)) s"
[ "$failed" -eq 0 ]
