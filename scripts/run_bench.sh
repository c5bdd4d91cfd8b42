#!/usr/bin/env bash
# Runs every benchmark program of a build. QV_BENCH_BRIEF=1 makes it one short pass
# (CI runs it so the benchmarks never rot); otherwise the full measurement.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/normal}
benches=$(find "$dir/bench" -maxdepth 1 -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort || true)
if [ -z "$benches" ]; then echo "no benchmarks built"; exit 0; fi
for b in $benches; do
  echo "--- $(basename "$b")"
  if [ "${QV_BENCH_BRIEF:-0}" = 1 ]; then
    QT_QPA_PLATFORM=offscreen QV_BENCH_BRIEF=1 "$b" --benchmark_min_time=0.01
  else
    QT_QPA_PLATFORM=offscreen "$b"
  fi
done
