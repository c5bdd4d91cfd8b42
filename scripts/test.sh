#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test:
#   build/normal  the suites, the layering check, the smoke run of scripts/run.sh against the demo server
#                 and one brief run of every benchmark;
#   build/asan    the suites under AddressSanitizer + UndefinedBehaviorSanitizer;
#   build/tsan    the suites under ThreadSanitizer (clang);
#   build/fuzz    every libFuzzer target for QV_FUZZ_SECONDS (default 60) over its seed corpus.
# QV_STAGES="normal asan tsan fuzz" selects stages; QV_JOBS sets the parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/deps.sh
qv_install_missing "$QV_BUILD_PKGS python3 clang libclang-rt-14-dev
 libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils libjpeg-turbo-progs
 xvfb xauth libcurl4-openssl-dev python3-aiosmtpd openssl locales"

# Locales for the locale-independence tests.
if [ "$(id -u)" -eq 0 ] && command -v locale-gen >/dev/null; then
  need=""
  for l in fr_FR.UTF-8 de_DE.UTF-8; do
    locale -a 2>/dev/null | grep -qi "^${l%.UTF-8}.utf8$" || need="$need $l"
  done
  if [ -n "$need" ]; then
    for l in $need; do
      sed -i "s/^# *\(${l} UTF-8\)/\1/" /etc/locale.gen
      grep -q "^${l} UTF-8" /etc/locale.gen || echo "${l} UTF-8" >> /etc/locale.gen
    done
    locale-gen >/dev/null
  fi
fi

jobs=${QV_JOBS:-$(nproc 2>/dev/null || echo 4)}
stages=${QV_STAGES:-normal asan tsan fuzz}

configure_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR="${QV_WERROR:-ON}" "$@"
  cmake --build "$dir" -j "$jobs"
}

run_tests() {
  (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

timings=""
for stage in $stages; do
  echo "=== stage $stage ==="
  started=$SECONDS
  case $stage in
    normal)
      configure_build build/normal
      run_tests build/normal
      QV_RUN_BUILD=build/normal QV_RUN_NO_BUILD=1 ./scripts/run.sh --smoke
      QV_BENCH_BRIEF=1 ./scripts/run_bench.sh build/normal
      ;;
    asan)
      configure_build build/asan -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF
      ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:allocator_may_return_null=1 \
      UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        run_tests build/asan
      ;;
    tsan)
      CC=clang CXX=clang++ configure_build build/tsan -DQV_TSAN=ON -DQV_BUILD_BENCH=OFF
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1:suppressions=$PWD/scripts/tsan.supp" \
        run_tests build/tsan
      ;;
    fuzz)
      CC=clang CXX=clang++ configure_build build/fuzz -DQV_FUZZ=ON
      ./scripts/run_fuzz.sh build/fuzz "${QV_FUZZ_SECONDS:-60}"
      ;;
    *)
      echo "unknown stage $stage"; exit 2 ;;
  esac
  timings="$timings $stage $((SECONDS - started))s"
  echo "=== stage $stage passed in $((SECONDS - started)) s ==="
done
echo "=== all stages passed:$timings ==="
