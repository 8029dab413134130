#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a
# bounded time from its seed corpus in fuzz/corpus/<target>/. New inputs go to
# a scratch folder, so the committed corpus is never changed.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 45)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cd "$root"
seconds=${1:-${TARN_FUZZ_SECONDS:-45}}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

shopt -s nullglob
targets=(build/fuzz/fuzz/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for t in "${targets[@]}"; do
  name=$(basename "$t")
  mkdir -p "$scratch/$name"
  seeds=fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=""
  echo "== fuzz $name for ${seconds}s"
  # -malloc_limit_mb: a parser must never allocate far beyond its input.
  rc=0
  "$t" -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=64 -timeout=10 \
       -print_final_stats=1 "$scratch/$name" $seeds >"$scratch/$name.log" 2>&1 || rc=$?
  if [ $rc -ne 0 ]; then
    tail -n 60 "$scratch/$name.log" >&2
    echo "fuzz: $name failed" >&2
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$scratch/$name.log" || true
done
