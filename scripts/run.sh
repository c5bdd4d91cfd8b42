#!/usr/bin/env bash
# Installs what the program needs (when missing), builds it in build/app and starts it.
# Arguments go to the program: ./scripts/run.sh /server 10.0.0.5:18081 /user admin
# Without a display it starts under xvfb-run (the window is then not visible).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
qv_install_missing "$QV_BUILD_PKGS"

jobs=${QV_JOBS:-$(nproc 2>/dev/null || echo 4)}
cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
cmake --build build/app -j "$jobs" --target kelvara-config

program=build/app/src/app/kelvara-config
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if command -v xvfb-run >/dev/null; then
    echo "No display: starting under xvfb-run."
    exec xvfb-run -a "$program" "$@"
  fi
  echo "No display (DISPLAY is not set) and no xvfb-run: cannot show the window." >&2
  exit 1
fi
exec "$program" "$@"
