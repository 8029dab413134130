#!/usr/bin/env bash
# Creates the project's Wine prefix once (32-bit, window-manager-free frames
# for Xvfb). Safe to call again: a ready prefix is left alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
export WINEPREFIX=${TARN_WINEPREFIX:-$root/build/wineprefix}
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

[ -f "$WINEPREFIX/.tarn-ready-2" ] && exit 0
mkdir -p "$(dirname "$WINEPREFIX")"
lock="$WINEPREFIX.lock"
exec 9>"$lock"
flock 9
[ -f "$WINEPREFIX/.tarn-ready-2" ] && exit 0
echo "wine: creating prefix $WINEPREFIX" >&2
wineboot -u >/dev/null 2>&1 || true
# Xvfb has no window manager: let Wine paint frames and captions itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
# A crashing test must fail, not wait in winedbg's dialog until its time-out.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wineserver -w
touch "$WINEPREFIX/.tarn-ready-2"
