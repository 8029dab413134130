#!/usr/bin/env bash
# CTest's entry to the Ruffle tests: installs the locked npm packages when
# they are missing, then runs the ActionScript 2 program table.
#   run-tests.sh AS2C DATA_DIR [NAME...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/@ruffle-rs/ruffle" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
exec node "$here/run-as2-programs.mjs" "$@"
