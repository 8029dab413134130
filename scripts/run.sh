#!/usr/bin/env bash
# The main job: sets up the machine, builds both trees, shows the libraries
# the Windows build links (tarn-versions.exe), then packs examples/demo into a
# projector with tarnpack and runs it under Wine and Xvfb. Its movie calls the
# bridge, the answers are printed from the control's transcript, and the
# projector ends with the exit code the movie chose. Screenshots are saved in
# build/screenshots/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cd "$root"

bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target tarnpack tarn-moviewriter
cmake --preset windows >/dev/null
cmake --build --preset windows

source scripts/xvfb.sh
start_xvfb
trap stop_xvfb EXIT
scripts/wine-prefix.sh
mkdir -p build/screenshots

echo "== libraries linked into the Windows build"
scripts/wine-run.sh build/windows/tools/versions/tarn-versions.exe 3 &
pid=$!
sleep 2
import -window root build/screenshots/versions.png 2>/dev/null && echo "screenshot: build/screenshots/versions.png"
wait $pid

echo "== examples/demo packed into a projector"
out=build/examples/demo
rm -rf "$out"
mkdir -p "$out"
cp examples/demo/demo.json "$out/"
build/native/tools/moviewriter/tarn-moviewriter examples/demo/demo.txt "$out/demo.swf"
build/native/tools/tarnpack/tarnpack build "$out/demo.json" -o "$out/demo.exe"
build/native/tools/tarnpack/tarnpack inspect "$out/demo.exe" | head -n 12

transcript=$root/$out/transcript.txt
rm -f "$transcript"
set +e
TARN_STANDIN_TRANSCRIPT="Z:$transcript" scripts/wine-run.sh "$out/demo.exe" &
pid=$!
sleep 2
import -window root build/screenshots/demo.png 2>/dev/null && echo "screenshot: build/screenshots/demo.png"
wait $pid
code=$?
set -e
echo "== what the movie sent and got back"
if [ -f "$transcript" ]; then
  grep -E $'\t(call|answer|trace|show)\t' "$transcript" | cut -f2- | cut -c1-160
fi
echo "the projector ended with exit code $code"
