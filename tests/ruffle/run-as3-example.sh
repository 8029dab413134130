#!/usr/bin/env bash
# CTest's entry to the ActionScript 3 library test: installs the locked npm
# packages when they are missing, then runs the example movie.
#   run-as3-example.sh EXAMPLE_SWF LIBRARY_SWF CATALOGUE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/@ruffle-rs/ruffle" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
exec node "$here/run-as3-example.mjs" "$@"
