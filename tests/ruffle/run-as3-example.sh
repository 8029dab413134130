#!/usr/bin/env bash
# CTest's entry to the ActionScript 3 library tests: installs the locked npm
# packages when they are missing, then runs the example movie against the
# page's stand-in, or with --bridge the test movies against
# tarn-bridge-server.
#   run-as3-example.sh EXAMPLE_SWF LIBRARY_SWF CATALOGUE
#   run-as3-example.sh --bridge SERVER BRIDGE_CHECK_SWF EXAMPLE_SWF
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/@ruffle-rs/ruffle" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
if [ "${1:-}" = "--bridge" ]; then
  shift
  exec node "$here/run-as3-bridge.mjs" "$@"
fi
exec node "$here/run-as3-example.mjs" "$@"
