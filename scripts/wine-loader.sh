# shellcheck shell=bash
# Sourced by the scripts that run Windows programs under Wine: picks the Wine loader that starts on
# this machine and tells whether 32-bit programs run here.
#
# Debian's /usr/bin/wine always starts the 32-bit loader once wine32 is installed. On a kernel that
# runs no 32-bit programs (IA-32 emulation off: every i386 program fails with "Exec format error")
# that loader cannot start, so nothing under /usr/bin/wine starts, 64-bit programs included (status
# 126). The 64-bit loader, called directly, runs 64-bit programs there.
#
# After sourcing:
#   WINE           the command that starts a 64-bit program (and Wine's own tools: wineboot, reg)
#   WINE_X86       the command that starts a 32-bit program; empty where none can start here
#   WINE_X86_WHY   why not, where WINE_X86 is empty
# and where only the 64-bit loader runs, WINELOADER is exported so that Wine starts the programs'
# own child processes with it too.
#
# Knob: KESTOVA_WINE_X86=off takes the path of a machine that runs no 32-bit programs even where
# this one could (the 64-bit loader called directly, nothing 32-bit started), so that both paths
# can be tried on one machine.

kestova_wine32=/usr/lib/wine/wine
kestova_wine64=/usr/lib/wine/wine64

WINE_X86_WHY=""
case "${KESTOVA_WINE_X86:-auto}" in
  auto | on) ;;
  off) WINE_X86_WHY="KESTOVA_WINE_X86=off" ;;
  *)
    echo "KESTOVA_WINE_X86 must be auto or off, not '${KESTOVA_WINE_X86}'" >&2
    return 2
    ;;
esac
if [[ -z "$WINE_X86_WHY" ]]; then
  if [[ ! -e "$kestova_wine32" ]]; then
    WINE_X86_WHY="Wine's 32-bit loader (wine32) is not installed"
  elif ! "$kestova_wine32" --version </dev/null >/dev/null 2>&1; then
    WINE_X86_WHY="this machine's kernel runs no 32-bit programs"
  fi
fi

# WINE and WINE_X86 are read by the scripts that source this one.
# shellcheck disable=SC2034
if [[ -z "$WINE_X86_WHY" ]]; then
  WINE=wine
  WINE_X86=wine
elif [[ -x "$kestova_wine64" ]]; then
  WINE=$kestova_wine64
  WINE_X86=""
  export WINELOADER=$kestova_wine64
else
  WINE=wine
  WINE_X86=""
fi
unset kestova_wine32 kestova_wine64

# pe_machine FILE: the machine field of a Windows program or DLL, in decimal (the 16 bits after
# "PE\0\0", whose offset stands at byte 60): 34404 (0x8664) x64, 332 (0x14c) x86.
pe_machine() {
  local pe
  pe=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tu2 -j$((pe + 4)) -N2 "$1" | tr -d ' '
}
