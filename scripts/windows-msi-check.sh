#!/usr/bin/env bash
# Tries the two MSI packages (the target `msi` of the 64-bit windows build) as an administrator
# installs them. First as files: the tables (the files and where they go, the shortcuts, the x86
# package's task conditions) and the files inside (each program built for its architecture, each
# task file naming the installed kestova.exe). Then under Wine's msiexec in a new prefix, for each
# package whose programs run here: a silent install; the installed files and Start-menu entries;
# the tool started by its Start-menu entry for the virtual loader, its main window shown and closed
# (status 0); every task file's program found where it says, and the status task run as its file
# says, on a RobotLib.dll in the system folder of its architecture; an uninstall that leaves
# nothing in Program Files or the Start menu; then an upgrade from a package of a lower version
# (made from the same WiX source with cmake/WindowsMsi.cmake), after which one copy is left, of the
# new version, and an uninstall again. The uninstall entry names the install folder
# (InstallLocation), and the folder is on the system's PATH while the package is installed and off
# it after. The x86 package is installed twice: in the 64-bit prefix, as on 64-bit Windows, and in a
# 32-bit prefix of its own, as on 32-bit Windows (Program Files, its own set of task files, the
# registry's one view). Where this machine runs no 32-bit programs (scripts/wine-loader.sh), the
# x86 package is checked as a file only, and a line says so.
#
#   scripts/windows-msi-check.sh build/windows
#
# Needs msitools (msiinfo, msiextract, msibuild), wixl, and for the windowed program an X server in
# DISPLAY (scripts/windows-tests.sh starts one) and xdotool. Every wait is bounded; the prefix's
# server is stopped at the end.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/fail-trap.sh"
source "$ROOT/scripts/wine-loader.sh"

BUILD=$(realpath "$1")
WORK=$(mktemp -d)
export WINEPREFIX="$WORK/prefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
LOG="$WORK/wine.log"
# Wine's own tools (msiexec, reg, cmd) as 64-bit programs, as Windows' own are on 64-bit Windows:
# the registry's 64-bit view, %ProgramFiles% as the 64-bit task scheduler expands it. Debian's
# `wine` starts them 32-bit wherever 32-bit programs run.
WINE_TOOLS=$WINE
if [[ -x /usr/lib/wine/wine64 ]]; then WINE_TOOLS=/usr/lib/wine/wine64; fi
# Lower than any version the project gives itself.
LOWER_VERSION=0.0.1
failures=0

cleanup() {
  local prefix
  for prefix in "$WORK/prefix" "$WORK/prefix32"; do
    [[ -d "$prefix" ]] || continue
    WINEPREFIX=$prefix timeout 30 wineserver -k </dev/null >/dev/null 2>&1 || true
    WINEPREFIX=$prefix timeout 30 wineserver -w </dev/null >/dev/null 2>&1 || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "MSI check: FAILED: $*" >&2
  failures=$((failures + 1))
}

# quiet LIMIT COMMAND...: the command within LIMIT seconds, its output on the log; its status.
quiet() {
  local limit=$1
  shift
  timeout --kill-after=10 "$limit" "$@" </dev/null >>"$LOG" 2>&1
}

shopt -s nullglob
x64_msis=("$BUILD"/Kestova-Utilities-*-x64.msi)
x86_msis=("$BUILD"/Kestova-Utilities-*-x86.msi)
if ((${#x64_msis[@]} != 1 || ${#x86_msis[@]} != 1)); then
  echo "MSI check: expected one x64 and one x86 MSI in $BUILD (cmake --build $BUILD --target msi)" >&2
  exit 1
fi
version=${x64_msis[0]##*/Kestova-Utilities-}
version=${version%-x64.msi}
[[ "$(printf '%s\n' "$LOWER_VERSION" "$version" | sort -V | head -1)" == "$LOWER_VERSION" &&
  "$LOWER_VERSION" != "$version" ]] || {
  echo "MSI check: $LOWER_VERSION is not lower than the packages' $version" >&2
  exit 1
}

# What each architecture's package is: its product name, the folder its programs go to, the task
# files' path of kestova.exe on 64-bit Windows, the PE machine of its programs, the system folder
# its programs search, the loader that starts them here (none: they do not run here), its uninstall
# entries' registry key and its MSI.
set_arch() {
  arch=$1
  case "$arch" in
    x64)
      product="Kestova Utilities" program_files=ProgramFiles64Folder template="x64;1033"
      task_program='%ProgramFiles%\Kestova Utilities\kestova.exe' machine=34404
      installed_dir="Program Files/Kestova Utilities" system_dir=system32 loader=$WINE
      uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
      package_key='HKLM\Software\Kestova\Kestova Utilities\Package'
      msi=${x64_msis[0]}
      ;;
    x86)
      product="Kestova Utilities (32-bit)" program_files=ProgramFilesFolder template="Intel;1033"
      task_program='%ProgramFiles(x86)%\Kestova Utilities\kestova.exe' machine=332
      installed_dir="Program Files (x86)/Kestova Utilities" system_dir=syswow64 loader=$WINE_X86
      uninstall_key='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'
      package_key='HKLM\Software\Wow6432Node\Kestova\Kestova Utilities\Package'
      msi=${x86_msis[0]}
      ;;
    x86-on-32-bit)
      # The x86 package on 32-bit Windows: its programs in Program Files, the task files of that
      # Windows, and the registry without a 32-bit view of its own.
      set_arch x86
      arch=x86-on-32-bit
      task_program='%ProgramFiles%\Kestova Utilities\kestova.exe'
      installed_dir="Program Files/Kestova Utilities" system_dir=system32
      uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
      package_key='HKLM\Software\Kestova\Kestova Utilities\Package'
      ;;
  esac
}

# table MSI NAME: the rows of one table, tab-separated, without the three header lines.
table() {
  msiinfo export "$1" "$2" | tail -n +4 | tr -d '\r'
}

# tasks_name FOLDER PROGRAM WHAT: each task file in FOLDER (UTF-16, as schtasks reads it) runs
# PROGRAM.
tasks_name() {
  local task
  for task in "${task_files[@]}"; do
    if [[ ! -f "$1/$task" ]]; then
      fail "$3: no $task"
    elif ! iconv -f UTF-16 -t UTF-8 "$1/$task" | grep -qF "$2"; then
      fail "$3: $task does not run $2"
    fi
  done
}

# --- The packages as files.
task_files=("Kestova status.xml" "Kestova clean.xml" "Kestova offsets backup.xml")
expected_files=$(printf '%s\n' "Kestova Utilities.exe" kestova.exe KestovaVirtualLoader.dll README.txt \
  "${task_files[@]}" | sort)
for arch in x64 x86; do
  set_arch "$arch"
  msiinfo suminfo "$msi" | grep -qx "Template: $template" || fail "$arch: not a package for $template"
  grep -qP "^ProductVersion\t$version$" <(table "$msi" Property) || fail "$arch: not version $version"
  grep -qP "^InstallFolder\t$program_files\tKestova Utilities$" <(table "$msi" Directory) ||
    fail "$arch: the programs do not go to Kestova Utilities in $program_files"
  # Every file once, except the x86 package's task files: once for each Windows.
  files=$(table "$msi" File | cut -f3 | sort)
  expected=$expected_files
  if [[ "$arch" == x86 ]]; then expected=$(printf '%s\n' "$expected_files" "${task_files[@]}" | sort); fi
  [[ "$files" == "$expected" ]] || fail "$arch: the packaged files are not as expected:"$'\n'"$files"
  # The install folder on the system's PATH with the console program, and the uninstall entry's
  # InstallLocation set once the folder is known, before the entry is written.
  grep -qxP "SystemPath\t=-\*PATH\t\[~\];\[InstallFolder\]\tConsoleProgram" <(table "$msi" Environment) ||
    fail "$arch: no system PATH entry of the install folder"
  grep -qxP "SetInstallLocation\t51\tARPINSTALLLOCATION\t\[InstallFolder\]\t?" \
    <(table "$msi" CustomAction | cut -f1-4) ||
    fail "$arch: no action sets ARPINSTALLLOCATION to the install folder"
  sequence_of() { table "$msi" InstallExecuteSequence | awk -F'\t' -v a="$1" '$1 == a { print $3 }'; }
  location_at=$(sequence_of SetInstallLocation)
  { [[ -n "$location_at" ]] && ((location_at > $(sequence_of CostFinalize) &&
    location_at < $(sequence_of RegisterProduct))); } ||
    fail "$arch: InstallLocation is set at ${location_at:-no step}, not between CostFinalize and RegisterProduct"
  for action in WriteEnvironmentStrings RemoveEnvironmentStrings; do
    [[ -n "$(sequence_of "$action")" ]] || fail "$arch: $action is not in the install sequence"
  done
  shortcuts=$(table "$msi" Shortcut | cut -f2,3,5,6 | sort)
  expected_shortcuts=$(printf 'ProgramMenuFolder\t%s\t[InstallFolder]Kestova Utilities.exe\t%s\n' \
    "$product" "" "$product on the virtual loader" "--virtual-loader 4200" | sort)
  [[ "$shortcuts" == "$expected_shortcuts" ]] || fail "$arch: the shortcuts are not as expected:"$'\n'"$shortcuts"

  extracted="$WORK/extracted-$arch"
  msiextract -C "$extracted" "$msi" >/dev/null
  folder=$(find "$extracted" -type d -name "Kestova Utilities" | head -1)
  for program in "Kestova Utilities.exe" kestova.exe KestovaVirtualLoader.dll; do
    [[ -f "$folder/$program" && "$(pe_machine "$folder/$program")" == "$machine" ]] ||
      fail "$arch: $program is not built for $arch"
  done
  if [[ "$arch" == x64 ]]; then
    tasks_name "$folder/tasks" "$task_program" "$arch"
  else
    # Two sets of task files, each for one Windows by its component's condition. msiextract would
    # write both into tasks\: a copy puts the 32-bit Windows set one folder up.
    conditions=$(table "$msi" Component | grep '^TasksOn' | cut -f1,5 | sort || true)
    [[ "$conditions" == $'TasksOn32BitWindows\tNOT VersionNT64\nTasksOn64BitWindows\tVersionNT64' ]] ||
      fail "x86: the task files' conditions are not as expected:"$'\n'"$conditions"
    cp "$msi" "$WORK/x86-tasks-apart.msi"
    msibuild "$WORK/x86-tasks-apart.msi" -q "UPDATE \`Component\` SET \`Directory_\` = 'InstallFolder' \
      WHERE \`Component\` = 'TasksOn32BitWindows'"
    rm -rf "$extracted"
    msiextract -C "$extracted" "$WORK/x86-tasks-apart.msi" >/dev/null
    tasks_name "$folder/tasks" "$task_program" "x86 on 64-bit Windows"
    tasks_name "$folder" '%ProgramFiles%\Kestova Utilities\kestova.exe' "x86 on 32-bit Windows"
  fi
done
((failures > 0)) ||
  echo "MSI check: both packages hold their files, shortcuts and task files as expected"

# --- Installed under Wine.
mkdir -p "$WINEPREFIX"
quiet 180 "$WINE_TOOLS" wineboot.exe --init || {
  status=$?
  echo "MSI check: wineboot --init ended with status $status:" >&2
  tail -n 20 "$LOG" >&2
  exit "$status"
}
quiet 60 "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
timeout 30 wineserver -p </dev/null >/dev/null 2>&1 || true
drive_c="$WINEPREFIX/drive_c"
downloads="$drive_c/users/Public/Downloads"
mkdir -p "$downloads"

# unix_path WINDOWS_PATH: where a path on the prefix's C: drive is here.
unix_path() {
  local path=${1//\\//}
  [[ "${path:0:3}" == "C:/" || "${path:0:3}" == "c:/" ]] && printf '%s\n' "$drive_c/${path:3}"
  return 0
}

# The Start-menu folders: all users', where a per-machine package puts its shortcuts, and each
# user's, where Wine's msiexec puts them.
start_menus() {
  local menu
  for menu in "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
    "$drive_c"/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"/Programs; do
    [[ -d "$menu" ]] && printf '%s\n' "$menu"
  done
  return 0
}
shortcut_files() {
  local menu
  while read -r menu; do
    find "$menu" -maxdepth 1 -iname "Kestova*.lnk"
  done < <(start_menus)
}

# The product's uninstall entries, one "name|version" line each.
installed() {
  timeout 60 "$WINE_TOOLS" reg query "$uninstall_key" /s </dev/null 2>>"$LOG" | tr -d '\r' |
    awk -v product="$product" '
      /^HKEY_/ { if (name == product) print name "|" shown; name = ""; shown = "" }
      $1 == "DisplayName" { sub(/^[[:space:]]*DisplayName[[:space:]]+REG_SZ[[:space:]]+/, ""); name = $0 }
      $1 == "DisplayVersion" { sub(/^[[:space:]]*DisplayVersion[[:space:]]+REG_SZ[[:space:]]+/, ""); shown = $0 }
      END { if (name == product) print name "|" shown }'
}

# The product's InstallLocation, as its uninstall entry has it.
install_location() {
  timeout 60 "$WINE_TOOLS" reg query "$uninstall_key" /s </dev/null 2>>"$LOG" | tr -d '\r' |
    awk -v product="$product" '
      /^HKEY_/ { if (name == product) print location; name = ""; location = "" }
      $1 == "DisplayName" { sub(/^[[:space:]]*DisplayName[[:space:]]+REG_SZ[[:space:]]+/, ""); name = $0 }
      $1 == "InstallLocation" { sub(/^[[:space:]]*InstallLocation[[:space:]]+REG_SZ[[:space:]]+/, ""); location = $0 }
      END { if (name == product) print location }'
}

# The system's PATH, its folders one a line.
system_path() {
  timeout 60 "$WINE_TOOLS" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' \
    /v PATH </dev/null 2>>"$LOG" | tr -d '\r' | sed -n 's/^[[:space:]]*PATH[[:space:]]*REG_[A-Z_]*[[:space:]]*//p' |
    tr ';' '\n'
}

# registered_where WHAT: the uninstall entry names the install folder, which is on the PATH.
registered_where() {
  local folder="C:\\${installed_dir//\//\\}\\"
  registered_folder=$folder
  [[ "$(install_location)" == "$folder" ]] ||
    fail "$arch ($1): InstallLocation is '$(install_location)', not '$folder'"
  grep -qixF "$folder" <(system_path) || fail "$arch ($1): $folder is not on the system's PATH"
}

# msi_command ACTION MSI WHAT: msiexec ACTION (/i or /x) on MSI, silently, from the prefix's C:.
msi_command() {
  local status=0
  cp "$2" "$downloads/"
  quiet 180 "$WINE_TOOLS" msiexec "$1" "C:\\users\\Public\\Downloads\\$(basename "$2")" /qn || status=$?
  ((status == 0)) || fail "$arch: msiexec $1 $(basename "$2") /qn ($3) ended with status $status"
  return "$status"
}

# installed_as_expected WHAT: the files in the installed folder and the two Start-menu entries.
installed_as_expected() {
  local files names
  files=$({ cd "$drive_c/$installed_dir" 2>/dev/null && find . -type f -printf '%f\n' | sort; } || true)
  [[ "$files" == "$expected_files" ]] || fail "$arch ($1): the installed files are:"$'\n'"$files"
  names=$(shortcut_files | sed 's|.*/||' | sort)
  [[ "$names" == "$(printf '%s\n' "$product on the virtual loader.lnk" "$product.lnk" | sort)" ]] ||
    fail "$arch ($1): the Start-menu entries are:"$'\n'"$names"
  # Each entry names the installed program (a shortcut's strings are UTF-16 or ANSI).
  local shortcut target="C:\\${installed_dir//\//\\}\\Kestova Utilities.exe"
  while read -r shortcut; do
    tr -d '\000' <"$shortcut" | grep -aqF "$target" ||
      fail "$arch ($1): ${shortcut##*/} does not start $target"
  done < <(shortcut_files)
  shortcut=$(shortcut_files | grep -F "/$product on the virtual loader.lnk" || true)
  { [[ -n "$shortcut" ]] && tr -d '\000' <"$shortcut" | grep -aqF -- "--virtual-loader 4200"; } ||
    fail "$arch ($1): no Start-menu entry starts the tool on the virtual loader"
}

# nothing_left WHAT: after an uninstall, no installed folder, shortcut, uninstall entry or key.
nothing_left() {
  [[ ! -e "$drive_c/$installed_dir" ]] ||
    fail "$arch ($1): left in Program Files: $(cd "$drive_c" && find "$installed_dir")"
  [[ -z "$(shortcut_files)" ]] || fail "$arch ($1): left in the Start menu: $(shortcut_files)"
  [[ -z "$(installed)" ]] || fail "$arch ($1): still registered: $(installed)"
  ! grep -qiF "${installed_dir//\//\\}" <(system_path) ||
    fail "$arch ($1): the install folder is still on the system's PATH: $(system_path | tr '\n' ';')"
  ! quiet 60 "$WINE_TOOLS" reg query "$package_key" || fail "$arch ($1): $package_key is left"
}

# The installed tool as its Start-menu entry for the virtual loader starts it (Wine's start does
# not wait for a shortcut's program): the installed program in its installed folder with
# --virtual-loader 4200. Its main window shows, Escape ends it with status 0, and the virtual loader
# kept its state for the next run, as only --virtual-loader does.
tool_on_virtual_loader() {
  local window status=0
  if [[ -z "${DISPLAY:-}" ]]; then
    echo "$arch: no X server (DISPLAY): the installed windowed program was not started"
    return 0
  fi
  quiet 60 "$WINE_TOOLS" reg delete 'HKCU\Software\Kestova\Kestova Utilities\Virtual Loader' /f || true
  (cd "$drive_c/$installed_dir" &&
    exec timeout --kill-after=5 120 "$loader" "C:\\${installed_dir//\//\\}\\Kestova Utilities.exe" \
      --virtual-loader 4200 </dev/null >"$WORK/$arch-window.log" 2>&1) &
  local started=$!
  # On the virtual loader the main window's title says so.
  window=$(timeout 60 xdotool search --sync --onlyvisible \
    --name '^Kestova Utilities .* virtual loader$' | head -1 || true)
  if [[ -z "$window" ]]; then
    fail "$arch: the installed tool showed no main window"
  else
    xdotool windowfocus --sync "$window" key Escape || true
  fi
  wait "$started" || status=$?
  [[ "$status" == 0 ]] || fail "$arch: the installed tool ended with $status: $(cat "$WORK/$arch-window.log")"
  quiet 60 "$WINE_TOOLS" reg query 'HKCU\Software\Kestova\Kestova Utilities\Virtual Loader\4200' ||
    fail "$arch: the installed tool did not run on the virtual loader"
  echo "$arch: the installed tool started from its folder on the virtual loader, ended with $status"
}

# Each task file's program where its path says (its variables expanded as Windows does), and the
# status task's command line run as the file has it: RobotLib.dll (the virtual loader's library)
# in the system folder of the program's architecture, its metrics in the exporter's folder.
tasks_run() {
  local folder="$drive_c/$installed_dir/tasks" task path expanded xml command status=0
  for task in "${task_files[@]}"; do
    path=$(iconv -f UTF-16 -t UTF-8 "$folder/$task" |
      grep -o '%[^%]*%\\Kestova Utilities\\kestova.exe' | head -1 || true)
    expanded=$(timeout 60 "$WINE_TOOLS" cmd.exe /d /c echo "$path" </dev/null 2>>"$LOG" |
      tr -d '\r"' || true)
    [[ -n "$path" && -f "$(unix_path "$expanded")" ]] ||
      fail "$arch: $task runs '${path:-no kestova.exe}' ($expanded), which is not installed"
  done
  xml=$(iconv -f UTF-16 -t UTF-8 "$folder/Kestova status.xml" | tr -d '\r')
  command="$(sed -n 's|.*<Command>\(.*\)</Command>.*|\1|p' <<<"$xml") $(
    sed -n 's|.*<Arguments>\(.*\)</Arguments>.*|\1|p' <<<"$xml")"
  command=$(sed 's/&gt;/>/g; s/&lt;/</g; s/&quot;/"/g; s/&amp;/\&/g' <<<"$command")
  printf '@echo off\r\n%s\r\n' "$command" >"$drive_c/status-task.cmd"
  cp "$drive_c/$installed_dir/KestovaVirtualLoader.dll" "$drive_c/windows/$system_dir/RobotLib.dll"
  local textfiles="$drive_c/Program Files/windows_exporter/textfile_inputs"
  mkdir -p "$textfiles"
  quiet 120 "$WINE_TOOLS" cmd.exe /d /c 'C:\status-task.cmd' || status=$?
  # The robot library answered (the loader's USB side is not there: the command ends with 1).
  if tr -d '\r' <"$textfiles/kestova.prom" 2>/dev/null |
    grep -qx 'kestova_loader_state{model="Kestova 4200 Series"} 0'; then
    echo "$arch: the status task's command wrote the loader's metrics (status $status)"
  else
    fail "$arch: the status task's command (status $status) wrote no metrics: $command"
  fi
  rm -rf "$drive_c/windows/$system_dir/RobotLib.dll" "$drive_c/Program Files/windows_exporter" \
    "$drive_c/status-task.cmd"
}

# install_and_remove KIND: the package of KIND (set_arch) installed, started, its tasks run,
# uninstalled; then installed at a lower version, upgraded, uninstalled.
install_and_remove() {
  set_arch "$1"
  local before=$failures package_arch=${arch%%-*}
  if msi_command /i "$msi" "install"; then
    installed_as_expected "install"
    [[ "$(installed)" == "$product|$version" ]] || fail "$arch: registered as: $(installed)"
    registered_where "install"
    tool_on_virtual_loader
    tasks_run
    msi_command /x "$msi" "uninstall" && nothing_left "uninstall"
  fi
  ((failures > before)) || echo "$arch: installed (InstallLocation $registered_folder, on the" \
    "system's PATH), started, uninstalled (off the PATH again)"
  before=$failures

  lower="$WORK/Kestova-Utilities-$LOWER_VERSION-$package_arch.msi"
  [[ -f "$lower" ]] ||
    cmake -DWXS="$BUILD/packaging/msi/Kestova-Utilities-$package_arch.wxs" -DARCH="$package_arch" \
      -DVERSION="$LOWER_VERSION" -DOUTPUT="$lower" -P "$ROOT/cmake/WindowsMsi.cmake" >>"$LOG" 2>&1 ||
    fail "$arch: no package of version $LOWER_VERSION: $(tail -n 5 "$LOG")"
  if msi_command /i "$lower" "install $LOWER_VERSION"; then
    [[ "$(installed)" == "$product|$LOWER_VERSION" ]] ||
      fail "$arch: $LOWER_VERSION registered as: $(installed)"
    if msi_command /i "$msi" "upgrade to $version"; then
      [[ "$(installed)" == "$product|$version" ]] ||
        fail "$arch: after the upgrade, registered: $(installed)"
      installed_as_expected "upgrade"
      registered_where "upgrade"
    fi
    msi_command /x "$msi" "uninstall after the upgrade" && nothing_left "uninstall after the upgrade"
  fi
  ((failures > before)) ||
    echo "$arch: upgraded from $LOWER_VERSION to $version, one copy left, uninstalled"
}

for arch in x64 x86; do
  set_arch "$arch"
  if [[ -z "$loader" ]]; then
    echo "MSI check: the x86 package checked as a file, not installed: $WINE_X86_WHY"
    continue
  fi
  install_and_remove "$arch"
done

# The x86 package on 32-bit Windows: a 32-bit prefix of its own, where the 32-bit loader runs Wine's
# tools too, as Windows' own are 32-bit there.
if [[ -n "$WINE_X86" ]]; then
  timeout 30 wineserver -k </dev/null >/dev/null 2>&1 || true
  timeout 30 wineserver -w </dev/null >/dev/null 2>&1 || true
  export WINEPREFIX="$WORK/prefix32" WINEARCH=win32
  WINE_TOOLS=$WINE_X86
  mkdir -p "$WINEPREFIX"
  quiet 180 "$WINE_TOOLS" wineboot.exe --init || fail "x86-on-32-bit: wineboot --init failed"
  quiet 60 "$WINE_TOOLS" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
  timeout 30 wineserver -p </dev/null >/dev/null 2>&1 || true
  drive_c="$WINEPREFIX/drive_c"
  downloads="$drive_c/users/Public/Downloads"
  mkdir -p "$downloads"
  if [[ -d "$drive_c/Program Files (x86)" ]]; then
    fail "x86-on-32-bit: the prefix is no 32-bit Windows (it has Program Files (x86))"
  else
    install_and_remove x86-on-32-bit
  fi
else
  echo "MSI check: the x86 package not installed on 32-bit Windows: $WINE_X86_WHY"
fi

if ((failures > 0)); then
  echo "MSI check: $failures failed" >&2
  exit 1
fi
if [[ -n "$WINE_X86" ]]; then
  echo "MSI check: both packages as expected; each installed here (the x86 one also on 32-bit" \
    "Windows) installs, upgrades and uninstalls"
else
  echo "MSI check: both packages as expected; the x64 one installs, upgrades and uninstalls, the" \
    "x86 one was checked as a file only ($WINE_X86_WHY)"
fi
