#!/usr/bin/env bash
# stop_test.sh MODE SERVE CHECK
#
# Stopping pagestow-serve and pagestow-check, each run with TMPDIR in a
# directory of the test's own:
#   stress-serve-alone, stress-serve-group, stress-check-alone, stress-check-group
#            SIGTERM at 50 moments spread over a run of pagestow on a resource
#            large enough, with GZIP, that the run takes a while, sent to the
#            program alone or to its process group: each time nothing is left
#            in TMPDIR and no process of the run is alive.
#   write    SIGTERM while pagestow-check writes a 28 MB -o source, or a
#            manifest with --source, over an older one, the check held there
#            by strace (after the last write, and before the move): nothing is
#            left beside the output or in TMPDIR, and the output is the older
#            one or the whole new one. Exits 77 (skipped) when strace is
#            missing or cannot trace.
#   link     the server's private directory replaced by a link to another
#            directory: the next run fails with the reason and writes nothing
#            there, the stop removes the link and nothing through it, and the
#            directory moved away has been emptied.
#   hangup   SIGHUP ends pagestow-serve with 129 and nothing left, unless it
#            was started with SIGHUP ignored, when it goes on serving.
#   timeout  a FIFO without a writer as a resource, with --run-timeout 1: the
#            failure page names it and the server keeps serving (the site
#            once the FIFO is a file); pagestow-check and pagestow-serve
#            --check fail with the same message; a bad --run-timeout is a bad
#            command line.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 MODE SERVE CHECK" >&2
  exit 2
fi
mode=$1 serve=$2 check=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../server_test_lib.sh
. "$here/../server_test_lib.sh"
make_work stop-test
export TMPDIR="$work/tmp"
mkdir "$TMPDIR" "$work/site"
cd "$work/site"

cleanup() {
  stop_server
  remove_work
}
trap cleanup EXIT

# Fails when anything is left in TMPDIR or a process of the runs is alive
# (every one names a path in TMPDIR on its command line); clears what was left.
nothing_left() {
  local left alive
  left=$(ls -A "$TMPDIR")
  alive=$(ps -eo pid=,args= | grep -F -- "$TMPDIR/" | grep -v -e grep -e "ps -eo" || true)
  [ -z "$left" ] || fail "$1: left in TMPDIR: $left"
  [ -z "$alive" ] || fail "$1: still running: $alive"
  # Only what the programs under test left, in the directory this test made.
  [ -z "$left" ] || find "$work/tmp" -mindepth 1 -delete
}

# Milliseconds since the epoch.
now_ms() { date +%s%3N; }

stress() {
  local program=$1 target=$2 args=() start took k delay pid status
  # About 8 MB of text that gzip takes a while over.
  head -c 6000000 /dev/urandom | base64 >big.txt
  echo '<p>small</p>' >small.html
  case $program in
    serve) args=("$serve" --port 0 -- big.txt,file,GZIP small.html,page) ;;
    check) args=("$check" --no-report -- big.txt,file,GZIP small.html,page) ;;
  esac
  # One whole run of pagestow-check: the moments are spread over that time.
  start=$(now_ms)
  "$check" --no-report -- big.txt,file,GZIP small.html,page >/dev/null
  took=$(($(now_ms) - start))
  nothing_left "a whole run"
  for k in $(seq 0 49); do
    delay=$(awk -v k="$k" -v t="$took" 'BEGIN { printf "%.3f", k * t * 1.2 / 50 / 1000 }')
    # A process group of its own, so that the group is the program's only;
    # made by the program's own process before it starts (no job control,
    # whose bookkeeping can take the child's end before the wait below).
    perl -e 'setpgrp(0, 0) or die "setpgrp: $!\n"; exec @ARGV or die "exec: $!\n"' -- "${args[@]}" >"$work/out" 2>&1 &
    pid=$!
    # The moments count from the group's start (at most 5 s).
    for _ in $(seq 500); do kill -0 -- "-$pid" 2>/dev/null && break; sleep 0.01; done
    sleep "$delay"
    if [ "$target" = group ]; then kill -TERM -- "-$pid" 2>/dev/null || true; else kill -TERM "$pid" 2>/dev/null || true; fi
    status=0
    wait "$pid" || status=$?
    case $program:$status in
      serve:143 | check:143) ;;
      check:0) ;;  # it finished first
      *) fail "$program to the $target at ${delay}s: exit status $status: $(head -c 300 "$work/out")" ;;
    esac
    nothing_left "$program, SIGTERM to the $target at ${delay}s"
  done
}

# stop_in_write CALL OUTPUT WHOLE CHECK-ARGUMENTS...: pagestow-check, writing
# OUTPUT over an older one, held by strace in the system call CALL of that
# write for 4 s and sent SIGTERM there: fchmod (the data written, the file
# beside the output not yet closed) or the rename (closed, not yet moved).
# WHOLE is the output a whole check writes.
stop_in_write() {
  local call=$1 output=$2 whole=$3 size mode pid status caught= try left beside
  shift 3
  size=$(stat -c %s "$whole")
  # The file beside the output is made 600; fchmod gives it the output's 644.
  mode=600
  [ "$call" = fchmod ] || mode=644
  for try in 1 2 3; do
    [ -z "$caught" ] || break
    echo 'the older one' >"$output"
    chmod 644 "$output"
    strace -qq -o /dev/null -e trace="$call" -e inject="$call":delay_enter=4000000 \
      "$check" "$@" >"$work/check.out" 2>&1 &
    pid=$!
    # The moment: the file beside the output holds the whole text with the
    # mode it has when the call is entered, and the output is the older one.
    # Looked for while the check runs, however slowly.
    while [ -n "$(jobs -rp)" ]; do
      beside=("$(dirname "$output")"/.pagestow-*)
      if [ -e "${beside[0]}" ] && [ "$(stat -c %s:%a "${beside[0]}" 2>/dev/null)" = "$size:$mode" ] &&
        [ "$(cat "$output")" = 'the older one' ]; then
        kill -TERM "$(ps -o pid= --ppid "$pid")"
        caught=1
        break
      fi
      sleep 0.01
    done
    status=0
    wait "$pid" || status=$?
    if [ -n "$caught" ]; then
      [ "$status" = 143 ] || fail "$*: SIGTERM in $call: exit status $status: $(head -c 300 "$work/check.out")"
    fi
    left=$(ls -A "$(dirname "$output")")
    [ "$left" = "$(basename "$output")" ] || fail "$*: SIGTERM in $call: left beside the output: $left"
    [ "$(cat "$output")" = 'the older one' ] || cmp -s "$output" "$whole" ||
      fail "$*: SIGTERM in $call: the output is neither the older one nor the whole new one"
    find "$(dirname "$output")" -mindepth 1 -name '.pagestow-*' -delete
    nothing_left "$*: SIGTERM in $call"
  done
  [ -n "$caught" ] || fail "$*: in 3 tries the check was never held in $call with the whole text beside the output"
}

# A 28 MB -o source, and a manifest with --source.
write_stop() {
  if ! command -v strace >/dev/null || ! strace -qq -o /dev/null true 2>/dev/null; then
    echo "strace is missing or cannot trace here: a stop while writing is not tested"
    exit 77
  fi
  head -c 8000000 /dev/urandom >big.bin
  # Each output in a folder of its own, where nothing else may be left.
  mkdir -p out/source out/manifest whole
  # What a whole check writes, in a folder of its own under the same name.
  "$check" --no-report -- -o whole/web.cpp big.bin,file >/dev/null
  "$check" --no-report --source whole/web.cpp --manifest whole/web.json -- big.bin,file >/dev/null
  for call in fchmod /^rename; do
    stop_in_write "$call" out/source/web.cpp whole/web.cpp --no-report -- -o out/source/web.cpp big.bin,file
    stop_in_write "$call" out/manifest/web.json whole/web.json \
      --no-report --source whole/web.cpp --manifest out/manifest/web.json -- big.bin,file
  done
}

start_serve_with() {
  start_server "$work/serve.log" 's|^serving [0-9]* resources\? on http://127\.0\.0\.1:\([0-9][0-9]*\)/.*$|\1|p' \
    pagestow-serve "$serve" --port 0 "$@"
}

link() {
  local private victim="$work/victim"
  echo '<p>one</p>' >index.html
  mkdir "$victim"
  echo 'not to be touched' >"$victim/site.c"
  start_serve_with -- index.html,page
  expect_page /index.html 200 '<p>one</p>'
  private=$(ls -d "$TMPDIR"/pagestow-*)
  mv "$private" "$work/moved"
  ln -s "$victim" "$private"
  echo '<p>two</p>' >index.html
  expect_page /index.html 500 "was replaced; nothing is written there"
  [ "$(cat "$victim/site.c")" = 'not to be touched' ] || fail "a run wrote through the link"
  [ "$(ls -A "$victim")" = site.c ] || fail "a run wrote into the linked directory: $(ls -A "$victim")"
  signal_server TERM
  [ "$ended" = 143 ] || fail "SIGTERM: exit status $ended"
  [ ! -e "$private" ] && [ ! -L "$private" ] || fail "the link at the private directory's path is still there"
  [ "$(cat "$victim/site.c" 2>/dev/null)" = 'not to be touched' ] || fail "the stop removed a file through the link"
  [ -z "$(ls -A "$work/moved")" ] || fail "the directory moved away was not emptied: $(ls -A "$work/moved")"
  rmdir "$work/moved"
  nothing_left "after the stop"
}

hangup() {
  echo '<p>one</p>' >index.html
  start_serve_with -- index.html,page
  signal_server HUP
  [ "$ended" = 129 ] || fail "SIGHUP: exit status $ended"
  nothing_left "SIGHUP"

  # Started to outlive its terminal: the hangup stays ignored.
  start_server "$work/serve.log" 's|^serving [0-9]* resources\? on http://127\.0\.0\.1:\([0-9][0-9]*\)/.*$|\1|p' \
    pagestow-serve bash -c 'trap "" HUP; exec "$0" --port 0 -- index.html,page' "$serve"
  kill -HUP "$server_pid"
  sleep 0.3
  expect_page /index.html 200 '<p>one</p>'
  signal_server TERM
  [ "$ended" = 143 ] || fail "SIGTERM after an ignored SIGHUP: exit status $ended"
  nothing_left "SIGTERM after an ignored SIGHUP"
}

timeout_run() {
  local out status
  echo '<p>one</p>' >index.html
  mkfifo slow.html
  start_serve_with --run-timeout 1 -- index.html,page slow.html,page
  expect_page /index.html 500 "it did not finish within 1 s; it was reading slow.html"
  rm slow.html
  echo '<p>slow</p>' >slow.html
  expect_page /slow.html 200 '<p>slow</p>'
  signal_server INT
  [ "$ended" = 130 ] || fail "SIGINT: exit status $ended"
  nothing_left "the server"

  rm slow.html
  mkfifo slow.html
  status=0
  out=$("$check" --run-timeout 1 -- index.html,page slow.html,page) || status=$?
  [ "$status" = 1 ] || fail "pagestow-check on a FIFO: exit status $status"
  [ "$out" = "pagestow-check: pagestow failed: it did not finish within 1 s; it was reading slow.html" ] ||
    fail "pagestow-check on a FIFO: $out"
  nothing_left "pagestow-check"

  status=0
  out=$("$serve" --check --run-timeout 1 -- index.html,page slow.html,page) || status=$?
  [ "$status" = 1 ] || fail "pagestow-serve --check on a FIFO: exit status $status"
  [ "$out" = "pagestow-serve: pagestow failed: it did not finish within 1 s; it was reading slow.html" ] ||
    fail "pagestow-serve --check on a FIFO: $out"
  nothing_left "pagestow-serve --check"

  for bad in 0 86401 1x ''; do
    status=0
    out=$("$check" --run-timeout="$bad" -- index.html 2>&1) || status=$?
    [ "$status" = 2 ] || fail "--run-timeout=$bad: exit status $status"
    grep -qF "pagestow-check: bad run timeout '$bad' (1 to 86400 seconds)" <<<"$out" || fail "--run-timeout=$bad: $out"
  done
}

case $mode in
  stress-serve-alone) stress serve alone ;;
  stress-serve-group) stress serve group ;;
  stress-check-alone) stress check alone ;;
  stress-check-group) stress check group ;;
  write) write_stop ;;
  link) link ;;
  hangup) hangup ;;
  timeout) timeout_run ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
