#!/usr/bin/env bash
# Runs every test: sets up the machine, builds both trees, runs the native
# tests, then the Windows tests under Wine inside one Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cd "$root"

bash scripts/setup.sh

echo "== native build"
cmake --preset native >/dev/null
cmake --build --preset native
echo "== native tests"
ctest --preset native 2>&1 | tail -n 40

echo "== fuzzing"
bash scripts/fuzz.sh

echo "== windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows

source scripts/xvfb.sh
start_xvfb
trap stop_xvfb EXIT
scripts/wine-prefix.sh

echo "== windows tests (Wine)"
set +e
ctest --preset windows
rc=$?
set -e
# CTest counts whole programs under Wine; the cases each one ran:
log=build/windows/Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
  grep -E '^\[==========\] [0-9]+ tests? from .* ran|^\[  PASSED  \]|^\[  SKIPPED \]|^\[  FAILED  \] [0-9]+ test' "$log" || true
fi
exit $rc
