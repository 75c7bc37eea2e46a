#!/usr/bin/env bash
# stop_test.sh SERVE_EXE CHECK_EXE
#
# pagestow-serve.exe and pagestow-check.exe under Wine (tests/windows/run sets
# WINEPREFIX and keeps its server running) stopped by Ctrl-C (SIGINT, which
# Wine passes on as Ctrl-C) at 20 moments spread over a run of pagestow.exe on
# a resource large enough, with GZIP, that the run takes a while: each ends
# with 130 (or its own status when the run was over; from 50 ms after the
# start, when Wine has started the program), nothing is left in
# Wine's temporary directory and no process of the run is alive. Wine ends a
# Windows program at once on SIGTERM, so that stop is not tested here.
# WINDOWS_GZIP_DIR names the directory of the gzip.exe that pagestow.exe runs.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 SERVE_EXE CHECK_EXE" >&2
  exit 2
fi
serve=$1 check=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../server/server_test_lib.sh
. "$here/../server/server_test_lib.sh"
make_work stop-windows-test
trap 'stop_server; remove_work' EXIT

# shellcheck source=wine_temp.sh
. "$here/wine_temp.sh"
before=$(private_dirs)

# A name of this test's own: every process of the run (pagestow.exe, the
# interpreter and gzip.exe on its temporary file) names it on its command line.
resource="big-$(basename "$work").txt"
cd "$work"
head -c 3000000 /dev/urandom | base64 >"$resource"

now_ms() { date +%s%3N; }

start=$(now_ms)
wine "$check" --no-report -- "$resource,file,GZIP" </dev/null >/dev/null
took=$(($(now_ms) - start))

for program in check serve; do
  for k in $(seq 0 19); do
    # From 50 ms on: before, Wine is still starting, and a signal then is
    # Wine's (lost, or the end of the process before the program runs).
    delay=$(awk -v k="$k" -v t="$took" 'BEGIN { printf "%.3f", 0.05 + k * t * 1.2 / 20 / 1000 }')
    case $program in
      check) wine "$check" --no-report -- "$resource,file,GZIP" </dev/null >"$work/out" 2>&1 & ;;
      serve) wine "$serve" --port 0 -- "$resource,file,GZIP" </dev/null >"$work/out" 2>&1 & ;;
    esac
    pid=$!
    sleep "$delay"
    kill -INT "$pid" 2>/dev/null || true
    status=0
    # Bounded: a program that does not end fails the test instead of hanging it.
    for _ in $(seq 200); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && { fail "$program: Ctrl-C at ${delay}s: still running after 10 s"; kill -9 "$pid"; }
    wait "$pid" || status=$?
    case $status in
      0 | 130) ;;
      *) fail "$program: Ctrl-C at ${delay}s: exit status $status: $(head -c 300 "$work/out")" ;;
    esac
    sleep 0.2
    alive=$(ps -eo pid=,args= | grep -F -- "$resource" | grep -v -e grep -e "ps -eo" || true)
    [ -z "$alive" ] || fail "$program: Ctrl-C at ${delay}s: still running: $alive"
    [ "$(private_dirs)" = "$before" ] ||
      fail "$program: Ctrl-C at ${delay}s: left $(comm -13 <(echo "$before") <(private_dirs)) in $windows_temp"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
