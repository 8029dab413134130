#!/usr/bin/env bash
# The main job: sets up the machine, builds the Windows programs and runs
# tarn-versions.exe under Wine and Xvfb. It opens a window listing the
# libraries the build links, prints the same lines, and a screenshot of the
# window is saved to build/screenshots/versions.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cd "$root"

bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows

source scripts/xvfb.sh
start_xvfb
trap stop_xvfb EXIT
scripts/wine-prefix.sh

mkdir -p build/screenshots
exe=build/windows/tools/versions/tarn-versions.exe
scripts/wine-run.sh "$exe" 4 &
pid=$!
sleep 2.5
import -window root build/screenshots/versions.png 2>/dev/null && echo "screenshot: build/screenshots/versions.png"
wait $pid
