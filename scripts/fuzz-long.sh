#!/usr/bin/env bash
# Long fuzzing runs: each target (or the ones named) for RUNS inputs, from its
# seed corpus and the inputs of earlier long runs, on one core each, with the
# same limits as CI. Afterwards the new inputs are merged into
# fuzz/corpus/<target>/ (only those that add coverage), and a finding stops
# the script with its reproducer left in build/fuzz/findings/.
#   scripts/fuzz-long.sh RUNS [TARGET...]        e.g. scripts/fuzz-long.sh 1000000 bridge_fuzz
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cd "$root"
runs=${1:?usage: scripts/fuzz-long.sh RUNS [TARGET...]}
shift
source "$here/fuzz-env.sh"
if [ $# -gt 0 ]; then
  targets=()
  for name in "$@"; do targets+=("build/fuzz/fuzz/$name"); done
fi

findings=build/fuzz/findings
mkdir -p "$findings"
for t in "${targets[@]}"; do
  name=$(basename "$t")
  work=build/fuzz/long/$name
  seeds=fuzz/corpus/$name
  mkdir -p "$work" "$seeds"
  echo "== fuzz $name for $runs runs"
  log=build/fuzz/long/$name.log
  start=$(date +%s)
  rc=0
  "$t" -runs="$runs" "${fuzz_flags[@]}" -artifact_prefix="$findings/$name-" "$work" "$seeds" >"$log" 2>&1 || rc=$?
  grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' "$log" || true
  echo "   $(( $(date +%s) - start )) s"
  if [ $rc -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz-long: $name found a fault; reproducer in $findings/" >&2
    exit 1
  fi
  # Keeps only the inputs that reach something the committed corpus does not.
  "$t" -merge=1 "${fuzz_flags[@]}" "$seeds" "$work" >>"$log" 2>&1
done
