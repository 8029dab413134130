#!/usr/bin/env bash
# CTest's entry to the Ruffle tests: installs the locked npm packages when
# they are missing, then runs the ActionScript 2 program table, or with
# --bridge the programs that run against tarn-bridge-server.
#   run-tests.sh AS2C DATA_DIR [NAME...]
#   run-tests.sh --bridge AS2C SERVER DATA_DIR [NAME...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/@ruffle-rs/ruffle" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
if [ "${1:-}" = "--bridge" ]; then
  shift
  exec node "$here/run-bridge-programs.mjs" "$@"
fi
exec node "$here/run-as2-programs.mjs" "$@"
