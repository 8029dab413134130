#!/usr/bin/env bash
# CTest's entry to the Ruffle tests: installs the locked npm packages when
# they are missing, then runs one of this folder's runners with the rest of
# the arguments, e.g.
#   run-tests.sh run-as2-programs.mjs AS2C DATA_DIR [NAME...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runner=${1:?usage: run-tests.sh RUNNER.mjs ARGUMENTS...}
shift
if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/@ruffle-rs/ruffle" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
exec node "$here/$runner" "$@"
