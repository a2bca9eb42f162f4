#!/usr/bin/env bash
# The direct USB link through the real kernel: a small virtual machine (QEMU under TCG, Debian's
# own kernel) joins USB printer gadgets to the host side with dummy_hcd, one gadget and one bus
# per loader model, both at once. The device side is kestova-gadget-loader (the virtual loader's
# mechanics behind /dev/g_printerN); the host side is the console program `kestova
# --direct-link`: no robot library at all, the loader found by its USB vendor and product (each
# model's run names its own with --port), so every byte goes through the kernel.
#
# The whole step list runs three times for each model, the models side by side: through the
# usblp driver; then with usblp unbound from the loaders (as a print system's USB backend leaves
# them), every step's name prefixed "usbfs-"; then with the usblp module removed ("usbfs-rmmod-").
# The list: identify, offsets show, save, restore (changed values, with monitoring looks beside
# it, then the saved ones, its wall time against its counted pauses), factory, a chatty loader's
# restore, calibrate-height, a firmware update of 4 MiB that the device side checks byte for byte
# with monitoring looks beside it, the same with a loader slow to take the last block, the loader
# leaving during the 30 s after the firmware and coming back, an unplug (UDC unbound) while a
# firmware transfer is under way and one in the middle of a restore, and the link working again
# once the gadget is back. Last, the print system's USB backend, where its package can be had,
# with and without the package's USB quirks file: with it, usblp keeps the loader.
#
#   scripts/usb-rig.sh [BUILD_DIR]        (default build/default; the programs are built)
#   scripts/usb-rig.sh --can-run          exit 0 when this machine can run the VM at all (QEMU
#                                         installed or installable, and it emulates: TCG; no KVM
#                                         is needed), else says why and exits 1
#
# Knobs: USB_RIG_TIMEOUT (seconds for the whole VM, default 900), USB_RIG_MODELS ("4200 se3"),
# USB_RIG_PASSES ("usblp usbfs usbfs-rmmod"), USB_RIG_FIRMWARE_SIZE (bytes, default 4194304),
# USB_RIG_VERBOSE=1 (the device side logs every frame, packet and host read request),
# USB_RIG_TRACE_PACE=1 (the timed restore's trace goes to the VM's console, RIG-TRACE lines),
# USB_RIG_CACHE (where the kernel and print-system packages are kept, default build/usb-rig/cache).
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
timeout_s=${USB_RIG_TIMEOUT:-900}
models=${USB_RIG_MODELS:-"4200 se3"}
passes=${USB_RIG_PASSES:-"usblp usbfs usbfs-rmmod"}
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
cmake --build "$build" --target kestova kestova-gadget-loader kestova_bench_console_pace
kestova=$build/src/app/kestova
gadget=$build/src/sim/gadget/kestova-gadget-loader
pace=$build/bench/kestova_bench_console_pace
quirks=$build/resources/kestova-utilities.usb-quirks
for f in "$kestova" "$gadget" "$pace" "$quirks"; do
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

# --- The print system's USB backend (Debian's cups package), where it can be had ---
cups_backend=""
if ! ls "$cache"/cups_*.deb >/dev/null 2>&1; then
  (cd "$cache" && apt-get download cups >/dev/null 2>&1) || true
fi
cups_debs=("$cache"/cups_*.deb)
if [ -f "${cups_debs[0]}" ]; then
  rm -rf "$cache/cups"
  dpkg-deb -x "${cups_debs[0]}" "$cache/cups"
  candidate=$cache/cups/usr/lib/cups/backend-available/usb
  # Its libraries come from this machine; a backend that lacks one is not run.
  if [ -f "$candidate" ] && ! ldd "$candidate" | grep -q "not found"; then cups_backend=$candidate; fi
fi

# --- The initramfs ---
rm -rf "$work"
mkdir -p "$work/root"/{bin,mod,opt/kestova,lib64,proc,sys,dev,tmp,usr/share/cups/usb}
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
programs=("$kestova" "$gadget" "$pace")
cp "${programs[@]}" "$work/root/opt/kestova/"
cp "$quirks" "$work/root/opt/kestova/usb-quirks"
if [ -n "$cups_backend" ]; then
  cp "$cups_backend" "$work/root/opt/kestova/cups-usb"
  programs+=("$cups_backend")
fi
for f in "${programs[@]}"; do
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
mkdir -p /run/lock
models="$models"
passes="$passes"
FW_SIZE=$firmware_size
GADGET_OPTIONS="$gadget_options"
TRACE_PACE="${USB_RIG_TRACE_PACE:-}"
INIT
cat >> "$work/root/init" <<'INIT'
set -- $models
UDCS=$#
# One host controller and one device controller per model.
for m in $(cat /mod/order); do
  case $m in
    dummy_hcd.*) insmod /mod/$m num=$UDCS || echo "RIG-NOTE insmod $m failed" ;;
    *) insmod /mod/$m || echo "RIG-NOTE insmod $m failed" ;;
  esac
done
mount -t configfs none /sys/kernel/config
K=/opt/kestova/kestova
PACE=/opt/kestova/kestova_bench_console_pace
GL=/opt/kestova/kestova-gadget-loader
FW=/tmp/firmware.fzp
CLASS='{28d78fad-5a12-11d1-ae5b-0000f803a8c2}'
# The printer gadget's request queue and the size of usblp's write blocks.
QLEN=10
BLOCK=8192

# --- One model's gadget, its USB device on the host side, and the tool aimed at it ---
# These run in the model's own shell; `i`, `model`, `pass` and what `use_model` sets are its own.
use_model() {  # index model pass
  i=$1; model=$2; pass=$3
  case $model in se3) pid=0033 ;; *) pid=0036 ;; esac
  G=/sys/kernel/config/usb_gadget/loader$i
  UDC_NAME=dummy_udc.$i
  PRN=/dev/g_printer$i
  SERIAL=$(cat $G/strings/0x409/serialnumber)
  # The device path names the model's loader whichever driver serves it.
  PORT='\\?\usb#vid_0f25&pid_'$pid'#'$SERIAL'#'$CLASS
  T=/tmp/$model
  mkdir -p $T
  # Each model's programs meet at a lock of their own: the machine's lock would make the two
  # models' runs wait for each other.
  export KESTOVA_LOCK_DIR=/run/lock/$model
  mkdir -p $KESTOVA_LOCK_DIR
  case $pass in usblp) P="" ;; *) P="$pass-" ;; esac
}

result() {  # step PASS|FAIL [detail]
  echo "RIG-RESULT $model $P$1 $2${3:+ $3}"
}
show() {  # a file's lines, indented, for the log
  sed "s/^/    $model | /" "$1"
}

# kestova without any robot library: the loader is the model's USB device.
tool() {
  "$K" --direct-link --yes --port "$PORT" "$@"
}

wait_for() {  # path, tenths of a second
  n=0
  while [ ! -e "$1" ] && [ $n -lt "$2" ]; do sleep 0.1; n=$((n + 1)); done
  [ -e "$1" ]
}

# The model's USB device in sysfs, on the host side.
devdir() {
  for d in /sys/bus/usb/devices/*; do
    [ -f $d/idProduct ] || continue
    if [ "$(cat $d/idVendor)" = 0f25 ] && [ "$(cat $d/idProduct)" = $pid ]; then
      echo $d
      return 0
    fi
  done
  return 1
}
# Its printer node (/dev/usb/lpN), or nothing while usblp does not hold it.
lpnode() {
  d=$(devdir) || return 1
  n=$(ls $d/$(basename $d):1.0/usbmisc 2>/dev/null | head -1)
  [ -n "$n" ] && echo /dev/usb/$n
}
usbfsnode() {
  d=$(devdir) || return 1
  printf '/dev/bus/usb/%03d/%03d\n' $(cat $d/busnum) $(cat $d/devnum)
}

# The gadget on its bus, and the host side as the pass wants it: usblp holding the device, usblp
# unbound from it, or no usblp at all.
plug() {
  echo "$UDC_NAME" > $G/UDC
  wait_for $PRN 100 || return 1
  n=0
  while ! devdir > /dev/null && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
  devdir > /dev/null || return 1
  case $pass in
    usblp)
      n=0; while ! lpnode > /dev/null && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
      lpnode > /dev/null ;;
    usbfs)
      # usblp takes a new device first; it is let go as a print system's backend lets it go.
      n=0; while ! lpnode > /dev/null && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
      d=$(devdir)
      echo "$(basename $d):1.0" > /sys/bus/usb/drivers/usblp/unbind
      n=0; while lpnode > /dev/null && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
      ! lpnode > /dev/null && wait_for "$(usbfsnode)" 50 ;;
    *)
      wait_for "$(usbfsnode)" 100 ;;
  esac
}

unplug() {
  echo "" > $G/UDC
  n=0
  while devdir > /dev/null && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
}

start_gadget() {  # extra options
  BUS=$(cat $(devdir)/busnum)
  "$GL" --model "$model" --printer $PRN --usbmon /sys/kernel/debug/usb/usbmon/${BUS}u \
    --expect-firmware $FW_SIZE $GADGET_OPTIONS "$@" >> $T/gadget.log 2>&1 &
  GPID=$!
  # The device side is up once it says so.
  n=0
  while [ "$(grep -c "loader on" $T/gadget.log)" -le "${GSTARTS:-0}" ] && [ $n -lt 50 ]; do
    sleep 0.1; n=$((n + 1))
  done
  GSTARTS=$(grep -c "loader on" $T/gadget.log)
}

stop_gadget() {
  kill $GPID 2>/dev/null
  wait $GPID 2>/dev/null
}

# step NAME COMMAND...: runs the tool, PASS on exit status 0.
step() {
  name=$1; shift
  tool "$@" > $T/out 2> $T/err
  st=$?
  if [ $st -eq 0 ]; then
    result "$name" PASS
    return 0
  fi
  result "$name" FAIL "exit $st"
  show $T/out; show $T/err
  return 1
}

# The offsets as `offsets show` prints them, into a file.
offsets_into() {
  tool offsets show > "$1" 2> $T/err || { show $T/err; return 1; }
}

same() {  # name, expected file, actual file
  if cmp -s "$2" "$3"; then
    result "$1" PASS
  else
    result "$1" FAIL "read back differs"
    echo "    expected:"; show "$2"; echo "    read back:"; show "$3"
  fi
}

right_bin_reads() {  # name file value
  if grep -q "Right Bin: *$3$" "$2"; then result "$1" PASS; else result "$1" FAIL; show "$2"; fi
}

# Monitoring looks every half second beside a command, as the status timer would run them, until
# the command's step ends; then each look must have found the loader in service (held by the
# command) or answering, never down.
start_looks() {
  rm -f $T/stop-looks $T/looks.out
  (
    while [ ! -e $T/stop-looks ]; do
      "$K" --direct-link --port "$PORT" --job status --prometheus >> $T/looks.out 2>&1
      echo "look exit $?" >> $T/looks.out
      sleep 0.5
    done
  ) &
  LPID=$!
}
looks_verdict() {  # name
  touch $T/stop-looks; wait $LPID
  looks=$(grep -c '^look exit' $T/looks.out)
  in_service=$(grep -cE '^kestova_loader_in_service(\{[^}]*\})? 1$' $T/looks.out)
  if [ "$in_service" -gt 0 ] && ! grep -q '^kestova_loader_up 0$' $T/looks.out &&
    ! grep -q '^look exit [^0]' $T/looks.out; then
    result "$1" PASS "$looks looks, $in_service in service"
  else
    result "$1" FAIL "$looks looks, $in_service in service"; show $T/looks.out
  fi
}

firmware_verdicts() {  # the count of verdicts before
  grep -c "firmware OK\|firmware BAD" $T/gadget.log
}
wait_firmware_verdict() {  # the count before; tenths of a second
  n=0
  while [ "$(firmware_verdicts)" = "$1" ] && [ $n -lt "$2" ]; do sleep 0.1; n=$((n + 1)); done
  [ "$(firmware_verdicts)" != "$1" ]
}
firmware_line() {
  grep "firmware OK\|firmware BAD" $T/gadget.log | tail -1
}

# --- The whole step list of one model in one pass ---
run_steps() {
  if ! plug; then
    result gadget-up FAIL "the device did not come up as the pass wants it"
    return
  fi
  d=$(devdir)
  result gadget-up PASS "$(cat $d/idVendor):$(cat $d/idProduct) $(lpnode || echo "no printer node") $(usbfsnode)"
  start_gadget

  if step identify identify; then
    if grep -q "$( [ $model = se3 ] && echo 'SE-3' || echo '4200')" $T/out; then
      result identify-model PASS "$(head -1 $T/out)"
    else
      result identify-model FAIL "$(head -1 $T/out)"
    fi
  fi
  step offsets-show offsets show && cp $T/out $T/offsets-before
  step offsets-save offsets save $T/saved.json
  # The saved file with the right-bin offset changed: a restore that reached the loader shows it.
  # Its wall time against the pauses it counted: what the transfers and the rest add.
  sed 's/"right_bin": -\{0,1\}[0-9]*/"right_bin": 5/' $T/saved.json > $T/changed.json
  "$PACE" --direct-link --yes --port "$PORT" ${TRACE_PACE:+--trace $T/pace.trace} \
    offsets restore $T/changed.json > $T/out 2> $T/err
  st=$?
  [ -n "$TRACE_PACE" ] && sed "s/^/RIG-TRACE $model $pass /" $T/pace.trace
  figures=$(sed -n 's/^pace: //p' $T/err)
  if [ $st -eq 0 ]; then
    result offsets-restore-changed PASS "$figures"
  else
    result offsets-restore-changed FAIL "exit $st"; show $T/out; show $T/err
  fi
  offsets_into $T/offsets-changed
  right_bin_reads offsets-changed-read-back $T/offsets-changed 5
  # The saved values back, with monitoring looks beside the restore.
  start_looks
  step offsets-restore offsets restore $T/saved.json
  looks_verdict looks-beside-restore
  offsets_into $T/offsets-after
  same offsets-read-back-equal $T/offsets-before $T/offsets-after
  step offsets-factory offsets factory

  # A loader that answers every read request at once: a status packet from before each frame
  # waits ahead of its reply. The restore still takes each reply as its own.
  stop_gadget
  start_gadget --chatty
  step chatty-restore offsets restore $T/changed.json
  offsets_into $T/offsets-chatty
  right_bin_reads chatty-read-back $T/offsets-chatty 5
  stop_gadget
  start_gadget
  step calibrate-height calibrate-height

  # The firmware, with monitoring looks beside it all the way through the restart pause.
  seen=$(firmware_verdicts)
  start_looks
  t0=$(date +%s)
  step firmware firmware $FW
  t1=$(date +%s)
  looks_verdict looks-beside-firmware
  wait_firmware_verdict $seen 20
  line=$(firmware_line)
  case $line in
    *"firmware OK"*) result firmware-bytes PASS "${line#gadget: } ($((t1 - t0)) s)" ;;
    *) result firmware-bytes FAIL "${line:+${line#gadget: }}${line:-the device side reported no firmware}"; show $T/gadget.log ;;
  esac

  # A loader slow to take the end of the file: it stops reading until the host driver holds
  # only the last block, and takes it 1.5 s later. usblp has taken the tool's last write call by
  # then, and closing the device cancels a block still on its way: the tool must wait for it.
  stop_gadget
  blocks=$(( (FW_SIZE + BLOCK - 1) / BLOCK ))
  pause_at=$(( (blocks - 1 - QLEN) * BLOCK ))
  [ $pause_at -gt 0 ] || pause_at=1
  start_gadget --pause-firmware-at $pause_at
  seen=$(firmware_verdicts)
  # The program itself in the background (not a shell function's subshell), so that the kill
  # below ends it and its hold on the loader.
  "$K" --direct-link --yes --port "$PORT" firmware $FW > $T/out 2> $T/err &
  TPID=$!
  wait_firmware_verdict $seen 200; got=$?
  # The verdict is the device side's; the tool's 30 s wait for the restart adds nothing here.
  kill -9 $TPID 2>/dev/null; wait $TPID 2>/dev/null
  line=$(firmware_line)
  if [ $got -eq 0 ] && [ -z "${line##*firmware OK*}" ]; then
    result firmware-slow-last-block PASS "${line#gadget: }"
  else
    result firmware-slow-last-block FAIL "${line:+${line#gadget: }}${line:-the device side reported nothing}"
    show $T/out; show $T/err
  fi

  # The loader leaves during the 30 s after the firmware (it restarts on its new firmware) and
  # comes back a few seconds later: the tool's look after the pause finds it again.
  stop_gadget
  start_gadget
  seen=$(firmware_verdicts)
  "$K" --direct-link --yes --port "$PORT" firmware $FW > $T/out 2> $T/err &
  TPID=$!
  if wait_firmware_verdict $seen 300; then
    sleep 2
    stop_gadget; unplug
    sleep 5
    plug && start_gadget
  fi
  wait $TPID; st=$?
  if [ $st -eq 0 ] && [ -z "$(firmware_line | grep -v 'firmware OK')" ]; then
    result firmware-leave-and-return PASS "$(head -1 $T/out)"
  else
    result firmware-leave-and-return FAIL "exit $st"; show $T/out; show $T/err
  fi

  # Unplugged in the middle of a transfer: the device side stops taking bytes after a quarter of
  # the file, the host's write waits, and the UDC is unbound under it.
  stop_gadget
  hold=$((FW_SIZE / 4))
  start_gadget --hold-firmware-after $hold
  # The program itself in the background, so that its status is the one waited for.
  "$K" --direct-link --yes --port "$PORT" firmware $FW > $T/out 2> $T/err &
  TPID=$!
  n=0
  while ! grep -q "firmware held" $T/gadget.log && [ $n -lt 200 ]; do sleep 0.1; n=$((n + 1)); done
  unplug
  wait $TPID; st=$?
  stop_gadget
  if [ $st -ne 0 ] && grep -q "Failed to update firmware - " $T/err; then
    result unplug-reported PASS "exit $st: $(grep '^kestova:' $T/err | head -1)"
  else
    result unplug-reported FAIL "exit $st"; show $T/out; show $T/err
  fi

  # Unplugged in the middle of a restore: the restore ends, and its last line says where it
  # stopped and why, whatever fails after it.
  if plug; then
    start_gadget
    "$K" --direct-link --yes --port "$PORT" offsets restore $T/changed.json > $T/out 2> $T/err &
    TPID=$!
    sleep 8
    stop_gadget; unplug
    wait $TPID; st=$?
    last=$(grep '^kestova:' $T/err | tail -1)
    case $st:$last in
      0:*) result unplug-mid-restore FAIL "exit 0"; show $T/out; show $T/err ;;
      *"stopped"*"Failed to"*) result unplug-mid-restore PASS "exit $st: $last" ;;
      *) result unplug-mid-restore FAIL "exit $st: $last"; show $T/out; show $T/err ;;
    esac
  else
    result unplug-mid-restore FAIL "the gadget did not come back"
  fi

  if plug; then
    start_gadget
    step after-replug offsets show
    stop_gadget
  else
    result after-replug FAIL "the gadget did not come back"
  fi
  unplug
  echo "RIG-LOG $model $pass device side:"; show $T/gadget.log
  rm -f $T/gadget.log
  GSTARTS=0
}

# --- The gadgets: one per model, each with its own device controller ---
i=0
for model in $models; do
  case $model in se3) pid=0x0033; serial=KV00S1234567 ;; *) pid=0x0036; serial=KV00A1234567 ;; esac
  G=/sys/kernel/config/usb_gadget/loader$i
  mkdir -p $G && cd $G
  echo 0x0f25 > idVendor
  echo $pid > idProduct
  mkdir -p strings/0x409; echo $serial > strings/0x409/serialnumber
  echo "Kestova" > strings/0x409/manufacturer
  mkdir -p functions/printer.usb$i configs/c.1
  echo $QLEN > functions/printer.usb$i/q_len
  ln -s functions/printer.usb$i configs/c.1/
  cd /
  i=$((i + 1))
done
"$GL" make-firmware $FW $FW_SIZE || echo "RIG-NOTE the firmware file could not be made"

for pass in $passes; do
  case $pass in
    usbfs-rmmod) rmmod usblp || echo "RIG-NOTE rmmod usblp failed" ;;
    *) [ -d /sys/module/usblp ] || insmod /mod/usblp.ko ;;
  esac
  echo "RIG-PASS $pass"
  i=0
  for model in $models; do
    ( use_model $i $model $pass; run_steps ) &
    i=$((i + 1))
  done
  wait
done

# --- The print system's USB backend beside a loader that usblp holds ---
# Debian's backend takes every printer-class device from usblp while it looks for printers; the
# package's quirks file names the loaders as no printers. The backend runs once with the file and
# once without it; the loader stays with usblp only with it.
if [ -x /opt/kestova/cups-usb ]; then
  [ -d /sys/module/usblp ] || insmod /mod/usblp.ko
  set -- $models
  use_model 0 $1 usblp
  if plug; then
    for quirks in with without; do
      rm -f /usr/share/cups/usb/*
      [ $quirks = with ] && cp /opt/kestova/usb-quirks /usr/share/cups/usb/kestova-utilities
      probes=$(dmesg | grep -c "usblp.*USB Bidirectional printer")
      /opt/kestova/cups-usb > $T/cups.out 2>&1
      n=0; while [ $n -lt 20 ]; do sleep 0.1; n=$((n + 1)); done
      after=$(dmesg | grep -c "usblp.*USB Bidirectional printer")
      if lpnode > /dev/null && [ "$after" = "$probes" ]; then kept=kept; else kept=lost; fi
      listed=$(grep -c "usb://" $T/cups.out)
      echo "RIG-NOTE cups backend $quirks the quirks file: usblp $kept the loader, $listed printer(s) listed"
      case $quirks:$kept in
        with:kept) result cups-leaves-loader-bound PASS "$listed printers listed" ;;
        with:*) result cups-leaves-loader-bound FAIL; show $T/cups.out ;;
      esac
      # A loader taken from usblp comes back to it only when plugged in again.
      lpnode > /dev/null || { unplug; plug; }
    done
    unplug
  else
    result cups-leaves-loader-bound FAIL "the gadget did not come up"
  fi
else
  echo "RIG-NOTE the print system's USB backend is not at hand: not checked"
fi
echo "RIG-END"
poweroff -f
INIT
chmod +x "$work/root/init"
(cd "$work/root" && find . | cpio -o -H newc --quiet | gzip -1 > "$work/initrd.gz")

# --- The run ---
echo "usb-rig: booting $kver under TCG (at most ${timeout_s} s) for: $models; passes: $passes"
vm_start=$(date +%s)
set +e
timeout --kill-after=10 "$timeout_s" qemu-system-x86_64 -accel tcg -smp 2 -m 1024 -nographic \
  -no-reboot -kernel "$kdir/boot/vmlinuz-$kver" -initrd "$work/initrd.gz" \
  -append "console=ttyS0 panic=-1 loglevel=3" < /dev/null > "$work/console.log" 2>&1
qemu_status=$?
set -e
vm_end=$(date +%s)
tr -d '\r' < "$work/console.log" > "$work/console.txt"

echo
echo "usb-rig: results"
failed=0
while read -r _ model step verdict detail; do
  printf '  %-5s %-40s %s%s\n' "$model" "$step" "$verdict" "${detail:+  ($detail)}"
  [ "$verdict" = PASS ] || failed=$((failed + 1))
done < <(grep -o 'RIG-RESULT .*' "$work/console.txt" | sort -s -k2,2)
grep -o 'RIG-NOTE .*' "$work/console.txt" | sed 's/^RIG-NOTE /  note: /' || true
passed=$(grep -o 'RIG-RESULT .*' "$work/console.txt" | grep -c ' PASS' || true)
if ! grep -q 'RIG-END' "$work/console.txt"; then
  echo "  the VM did not finish (qemu exit $qemu_status): see $work/console.txt"
  failed=$((failed + 1))
fi
if [ "$passed" -eq 0 ]; then failed=$((failed + 1)); fi
if [ "$failed" -ne 0 ]; then
  echo
  echo "usb-rig: console of the VM:"
  grep -v 'RIG-RESULT ' "$work/console.txt" | sed 's/^/  /' | tail -300
fi
echo
echo "usb-rig: $passed passed, $failed failed; VM $((vm_end - vm_start)) s, whole run $((vm_end - started)) s"
[ "$failed" -eq 0 ]
