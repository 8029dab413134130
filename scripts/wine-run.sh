#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's own prefix, e.g. as
# CTest's cross-compiling emulator:  scripts/wine-run.sh prog.exe [args...]
# The prefix is TARN_WINEPREFIX or build/wineprefix; it is created on first
# use. Without a DISPLAY the program runs inside its own Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

export WINEPREFIX=${TARN_WINEPREFIX:-$root/build/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

"$here/wine-prefix.sh" >/dev/null

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" wine "$@"
fi
exec wine "$@"
