#!/usr/bin/env bash
# Runs every fuzz target of a QV_FUZZ build for the given seconds, several at a time (QV_JOBS, by default
# one per core), each over a copy of its seed corpus (fuzz/corpus/<name> without the fuzz_ prefix).
# Inputs that fail are kept in <build>/fuzz-artifacts for a rerun: <target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/fuzz}
seconds=${2:-60}
jobs=${QV_JOBS:-$(nproc 2>/dev/null || echo 4)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$dir/fuzz-artifacts"
mkdir -p "$artifacts"

targets=$(find "$dir" -maxdepth 2 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ -z "$targets" ]; then echo "no fuzz targets"; exit 0; fi

run_one() {
  local bin=$1 seconds=$2 work=$3 artifacts=$4
  local name; name=$(basename "$bin"); local short=${name#fuzz_}
  mkdir -p "$work/$name"
  if [ -d "fuzz/corpus/$short" ]; then cp -r "fuzz/corpus/$short/." "$work/$name/"; fi
  if ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=0 \
       -artifact_prefix="$artifacts/$name-" "$work/$name" >"$work/$name.log" 2>&1; then
    echo "fuzz $name: ok ($(grep -c '' "$work/$name.log") log lines)"
  else
    echo "fuzz $name: FAILED"; tail -60 "$work/$name.log"
    for a in "$artifacts/$name"-*; do [ -f "$a" ] && { echo "input $a:"; od -c "$a" | head -20; }; done
    return 1
  fi
}
export -f run_one
echo "$targets" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$work" "$artifacts"
