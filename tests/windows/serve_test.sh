#!/usr/bin/env bash
# serve_test.sh SERVE_EXE PAGESTOW_EXE PAGESTOW SITE_DIR
#
# pagestow-serve.exe under Wine (tests/windows/run sets WINEPREFIX and keeps
# its server running), on a free loopback port, asked with curl from Linux:
#   - every resource of the example site: the bytes of a plain run of the
#     Linux pagestow for the plain ones; for the GZIP ones the bytes of
#     pagestow.exe's own run (its gzip differs from the system's) and, through
#     --compressed, the source; '/', 404 and the overview;
#   - on a copy of the site: an edit of the include file served on the next
#     request; the include file missing gives the 500 page with pagestow's
#     message, the place of the directive and the exit status (the overview
#     keeps the last good table); put back, the site again;
#   - with --reload, an edit of the style sheet runs pagestow on it alone and
#     reaches an open event stream through the system's notice of changes;
#   - with --proxy, a page of a second pagestow-serve.exe as the device, the
#     502 of a device that does not listen, and Ctrl-C while the device is quiet;
#   - Ctrl-C ends each server with status 130, its private directory removed.
# WINDOWS_GZIP_DIR names the directory of the gzip.exe that pagestow.exe runs.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 SERVE_EXE PAGESTOW_EXE PAGESTOW SITE_DIR" >&2
  exit 2
fi
serve=$1 pagestow_exe=$2 pagestow=$3 site=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../server/server_test_lib.sh
. "$here/../server/server_test_lib.sh"
make_work serve-windows-test
trap 'stop_server; remove_work' EXIT

# shellcheck source=wine_temp.sh
. "$here/wine_temp.sh"

# Ctrl-C ends the server with status 130 and removes its private directory.
interrupt_server() {
  [ "$(private_dirs)" != "$before" ] || fail "no private directory of pagestow-serve.exe in $windows_temp"
  signal_server INT
  [ "$ended" = 130 ] || fail "Ctrl-C: pagestow-serve.exe ended with status $ended"
  [ "$(private_dirs)" = "$before" ] || fail "Ctrl-C: left $(comm -13 <(echo "$before") <(private_dirs)) in $windows_temp"
}

server_log="$work/serve.log"
start_serve() {
  start_server "$server_log" 's|^serving [0-9]* resources\? on http://127\.0\.0\.1:\([0-9][0-9]*\)/$|\1|p' \
    pagestow-serve.exe wine "$serve" --port 0 "$@"
}

# The arrays of plain runs, by the Linux program and by pagestow.exe.
(cd "$work" && "$pagestow" -o linux.cpp -d "$site" "${example_site_args[@]}" >/dev/null)
(cd "$work" && wine "$pagestow_exe" -o windows.cpp -d "$site" "${example_site_args[@]}" </dev/null >/dev/null)
mkdir "$work/linux" "$work/windows"
perl "$here/../server/preview/embedded_arrays.pl" "$work/linux.cpp" "$work/linux" >"$work/linux.txt"
perl "$here/../server/preview/embedded_arrays.pl" "$work/windows.cpp" "$work/windows" >"$work/windows.txt"
[ "$(wc -l <"$work/linux.txt")" = 8 ] || fail "the Linux run registered $(wc -l <"$work/linux.txt") resources"

before=$(private_dirs)
start_serve -- -d "$site" "${example_site_args[@]}"
while IFS=$'\t' read -r url _ flags linux_array; do
  windows_array=$(awk -F'\t' -v u="$url" '$1 == u { print $4 }' "$work/windows.txt")
  status=$(fetch "/$url" "$work/plain") || { fail "/$url: curl failed"; continue; }
  [ "$status" = 200 ] || fail "/$url: status $status"
  if [[ $flags == *GZIP* ]]; then
    [ "$(header "$work/plain.head" Content-Encoding)" = gzip ] || fail "/$url: no Content-Encoding: gzip"
    same_bytes "/$url: body" "$windows_array" "$work/plain.body"
    fetch "/$url" "$work/packed" --compressed >/dev/null || fail "/$url: curl --compressed failed"
    same_bytes "/$url: body with --compressed" "$site/$url" "$work/packed.body"
  else
    same_bytes "/$url: body" "$linux_array" "$work/plain.body"
  fi
  [ "$(header "$work/plain.head" Content-Length)" = "$(stat -c %s "$work/plain.body")" ] ||
    fail "/$url: Content-Length '$(header "$work/plain.head" Content-Length)'"
done <"$work/linux.txt"
status=$(fetch / "$work/root") || fail "/: curl failed"
[ "$status" = 200 ] || fail "/: status $status"
same_bytes "/: body" "$(awk -F'\t' '$1 == "index.html" { print $4 }' "$work/linux.txt")" "$work/root.body"
status=$(fetch /missing.html "$work/missing") || fail "/missing.html: curl failed"
[ "$status" = 404 ] || fail "/missing.html: status $status, expected 404"
expect_page /_pagestow/ 200 '<h1>8 resources, 8,'
interrupt_server

# Live, on a copy.
cp -r "$site" "$work/site"
start_serve -- -d "$work/site" "${example_site_args[@]}"
expect_page /index.html 200 '<span>Sensor hub</span>'
edit "$work/site/parts.html" '<span>Sensor hub</span>' '<span>Edited hub</span>'
expect_page /index.html 200 '<span>Edited hub</span>'
mv "$work/site/parts.html" "$work/parts.html"
for path in /index.html /style.css; do
  expect_page "$path" 500 '<span id="status">exit status 1</span>'
  grep -qF "cannot open file for &lt;include&gt;(g:$work/site/parts.html:" "$work/page.body" ||
    fail "$path: pagestow's message is not on the 500 page: $(head -c 2000 "$work/page.body")"
  grep -qF "<p id=\"place\"><code>$work/site/index.html:5:5</code>: an include directive whose include file cannot be read: <code>$work/site/parts.html</code></p>" "$work/page.body" ||
    fail "$path: the place of the failure is not on the 500 page: $(head -c 2000 "$work/page.body")"
done
# The overview keeps the last good table under a banner.
expect_page /_pagestow/ 200 '<p class="banner" id="failed">The current run failed'
grep -qF '<h1>8 resources, ' "$work/page.body" || fail "overview while failing: no table of the last good run"
mv "$work/parts.html" "$work/site/parts.html"
expect_page /index.html 200 '<span>Edited hub</span>'
expect_page /app.js 200 'use strict' --compressed

interrupt_server

# With --reload, the system's notice of the change: an edit of the style sheet
# alone runs pagestow on it alone and reaches an open event stream without a
# request.
start_serve --reload -- -d "$work/site" "${example_site_args[@]}"
curl -sN --noproxy '*' --max-time 20 "$base/_pagestow/events" >"$work/events" 2>/dev/null &
events_pid=$!
for _ in $(seq 50); do grep -q '^data: ' "$work/events" && break; sleep 0.1; done
echo '/* edited */' >>"$work/site/style.css"
for _ in $(seq 100); do [ "$(grep -c '^data: ' "$work/events")" -ge 2 ] && break; sleep 0.1; done
kill "$events_pid" 2>/dev/null || true
wait "$events_pid" 2>/dev/null || true
[ "$(grep -c '^data: ' "$work/events")" -ge 2 ] || fail "--reload: no event after an edit of the style sheet"
grep -q '^pagestow ran again: 1 of 8 resources (style.css), [0-9]* ms$' "$server_log" ||
  fail "--reload: pagestow did not run on the style sheet alone"
if grep -q 'looking at the files every' "$server_log"; then fail "--reload: no notice of changes from the system"; fi
interrupt_server

# With --proxy: what is not a resource goes to the device (here a second
# pagestow-serve.exe on the whole site, reached by the name localhost) and its
# answer comes back as it is; a device that does not listen gives 502; Ctrl-C
# ends a request that waits for a quiet device at once.
device_log="$work/device.log"
start_server "$device_log" 's|^serving [0-9]* resources\? on http://127\.0\.0\.1:\([0-9][0-9]*\)/$|\1|p' \
  "the device's pagestow-serve.exe" wine "$serve" --port 0 -- -d "$site" "${example_site_args[@]}"
device_pid=$server_pid device_port=${base##*:}
start_serve --proxy "http://localhost:$device_port" -- -d "$site" style.css
status=$(fetch /index.html "$work/forwarded") || fail "--proxy: curl failed"
[ "$status" = 200 ] || fail "--proxy: /index.html: status $status"
same_bytes "--proxy: /index.html" "$(awk -F'\t' '$1 == "index.html" { print $4 }' "$work/linux.txt")" "$work/forwarded.body"
status=$(fetch /missing.html "$work/forwarded") || fail "--proxy: curl failed"
[ "$status" = 404 ] || fail "--proxy: /missing.html: status $status, expected the device's 404"
grep -q '^200 GET /index.html -> device$' "$server_log" || fail "--proxy: no log line of the forwarded GET"
proxy_pid=$server_pid server_pid=$device_pid
signal_server INT
[ "$ended" = 130 ] || fail "Ctrl-C: the device's pagestow-serve.exe ended with status $ended"
server_pid=$proxy_pid
status=$(fetch /index.html "$work/down") || fail "--proxy: curl failed"
[ "$status" = 502 ] || fail "--proxy without a device: status $status, expected 502"
grep -qF '<pre id="error">no connection could be made' "$work/down.body" ||
  fail "--proxy without a device: $(head -c 2000 "$work/down.body")"
if command -v python3 >/dev/null; then
  # A device that takes the connection and never answers.
  python3 -c 'import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(8); held = []
while True: held.append(s.accept())' "$device_port" &
  quiet_pid=$!
  sleep 0.5
  curl -s --noproxy '*' --max-time 20 -o /dev/null "$base/index.html" &
  waiting_pid=$!
  sleep 1
  started=$(date +%s%N)
  signal_server INT
  [ "$ended" = 130 ] || fail "Ctrl-C while the device is quiet: pagestow-serve.exe ended with status $ended"
  [ $(( ($(date +%s%N) - started) / 1000000 )) -lt 5000 ] || fail "Ctrl-C while the device is quiet took 5 s or more"
  kill "$quiet_pid" 2>/dev/null || true
  wait "$waiting_pid" "$quiet_pid" 2>/dev/null || true
else
  echo "python3 is not there: the stop while the device is quiet is not checked"
  signal_server INT
fi
[ "$(private_dirs)" = "$before" ] || fail "--proxy: left $(comm -13 <(echo "$before") <(private_dirs)) in $windows_temp"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s); the server's log:"
  tail -n 20 "$server_log"
  exit 1
fi
echo "all pagestow-serve.exe checks passed"
