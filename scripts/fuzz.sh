#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a
# bounded time from its seed corpus in fuzz/corpus/<target>/. New inputs go to
# a scratch folder, so the committed corpus is never changed. The total stays
# about three minutes however many targets there are.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default: 180 s shared by all)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cd "$root"
source "$here/fuzz-env.sh"

if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
total=${TARN_FUZZ_TOTAL_SECONDS:-180}
seconds=${1:-${TARN_FUZZ_SECONDS:-$(( total / ${#targets[@]} ))}}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for t in "${targets[@]}"; do
  name=$(basename "$t")
  mkdir -p "$scratch/$name"
  seeds=fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=""
  echo "== fuzz $name for ${seconds}s"
  rc=0
  "$t" -max_total_time="$seconds" "${fuzz_flags[@]}" -artifact_prefix="$scratch/$name-" \
       "$scratch/$name" $seeds >"$scratch/$name.log" 2>&1 || rc=$?
  if [ $rc -ne 0 ]; then
    tail -n 60 "$scratch/$name.log" >&2
    for a in "$scratch/$name"-*; do
      echo "fuzz: reproducer $(basename "$a"): $(base64 -w0 "$a")" >&2
    done
    echo "fuzz: $name failed" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' "$scratch/$name.log" || true
done
