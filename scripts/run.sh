#!/usr/bin/env bash
# Installs what the program needs (when missing), builds it in build/app and starts it.
#   ./scripts/run.sh /server 10.0.0.5:18081 /user admin     the program against that server
#   ./scripts/run.sh                                          the program against the demo server
#   ./scripts/run.sh --smoke                                  one load from the demo server, offscreen, then exit
# Arguments go to the program. Without a display it starts under xvfb-run (the window is then not visible).
# QV_RUN_BUILD names another build tree; with QV_RUN_NO_BUILD=1 that tree is used as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
if [ "${1:-}" = "--smoke" ]; then
  smoke=1
  shift
fi

# Which of the login values the arguments give (a value belongs to the switch right before it).
has_server=0 has_user=0 has_password=0 last=""
for arg in "$@"; do
  case "$last" in
    server) has_server=1 ;;
    user) has_user=1 ;;
    password) has_password=1 ;;
  esac
  case "${arg,,}" in
    /server | -server) last=server ;;
    /user | -user) last=user ;;
    /password | -password) last=password ;;
    *) last="" ;;
  esac
done
[ -n "${QV_PASSWORD:-}" ] && has_password=1

# Without a display: offscreen for the smoke run, else xvfb-run, where nobody can answer a dialog.
runner=()
if [ "$smoke" -eq 1 ]; then
  export QT_QPA_PLATFORM=offscreen
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "No display (DISPLAY is not set) and no xvfb-run: cannot show the window." >&2
    exit 1
  fi
  if [ "$has_server" -eq 1 ] && { [ "$has_user" -eq 0 ] || [ "$has_password" -eq 0 ]; }; then
    echo "No display: the program would start under xvfb-run, where its login dialog would wait on a" >&2
    echo "display nobody sees. Give the user with /user NAME and the password in QV_PASSWORD" >&2
    echo "(QV_PASSWORD=... $0 /server HOST /user NAME) or on standard input with /password -." >&2
    exit 2
  fi
  echo "No display: starting under xvfb-run."
  runner=(xvfb-run -a)
fi

build=${QV_RUN_BUILD:-build/app}
if [ -z "${QV_RUN_NO_BUILD:-}" ]; then
  . scripts/deps.sh
  # The demo server is the test server of the test support library: GoogleTest and python3 (the
  # layering check) are needed to configure the tree.
  qv_install_missing "$QV_BUILD_PKGS python3 libgtest-dev libgmock-dev"
  jobs=${QV_JOBS:-$(nproc 2>/dev/null || echo 4)}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF
  cmake --build "$build" -j "$jobs" --target kelvara-config kelvara-demo-server
fi
program=$build/src/app/kelvara-config
demo_server=$build/tests/kelvara-demo-server

if [ "$has_server" -eq 1 ]; then
  exec "${runner[@]}" "$program" "$@"
fi

# No server named: the demo server on a free port of 127.0.0.1, with a password made for this run.
work=$(mktemp -d)
demo_pid=""
stop_demo() {
  if [ -n "$demo_pid" ]; then
    kill "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_demo EXIT
# Ended from outside, it still stops the demo server.
trap 'exit 130' INT
trap 'exit 143' TERM
password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
QV_DEMO_PASSWORD=$password "$demo_server" --port-file "$work/port" >"$work/demo.log" 2>&1 &
demo_pid=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  if ! kill -0 "$demo_pid" 2>/dev/null; then
    cat "$work/demo.log" >&2
    echo "The demo server did not start." >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$work/port" ]; then
  echo "The demo server gave no port." >&2
  exit 1
fi
port=$(cat "$work/port")
echo "Demo server on 127.0.0.1:$port (user demo)."

if [ "$smoke" -eq 1 ]; then
  # Its own settings, log and map folders; the window closes after the first load reached the pages.
  status=0
  QV_PROFILE_FILE="$work/profile.ini" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" \
    QV_QUIT_AFTER_LOAD=1 QV_PASSWORD=$password timeout "${QV_SMOKE_SECONDS:-120}" \
    "$program" /server "127.0.0.1:$port" /user demo >"$work/smoke.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$work/smoke.log" >&2
    echo "Smoke run failed (exit $status)." >&2
    exit 1
  fi
  echo "Smoke run: the demo configuration was loaded and the window closed."
  exit 0
fi

status=0
QV_PASSWORD=$password "${runner[@]}" "$program" /server "127.0.0.1:$port" /user demo "$@" || status=$?
exit "$status"
