#!/usr/bin/env bash
# serve_test.sh http|live|robust|connections|check|folder|browser SERVE PAGESTOW SITE_DIR ARTEFACT_DIR
#
# Starts pagestow-serve on a free loopback port and checks what a client gets:
#   http     every resource of the example site fetched with curl: the bytes of
#            the arrays of a plain pagestow run, the sources again through
#            --compressed for GZIP ones, the headers, HEAD, '/', 404 and the
#            overview page: its rows, totals and the paths not found; the
#            flash total of a small site with an empty resource.
#   live     on a copy of the site: an edit of the include file shows on the
#            next request (also an edit that keeps the size within the same
#            second), with --reload an edit that puts the old time back
#            run at once, a broken directive gives the 500 page with pagestow's
#            message, exit status and the page's line of the directive (an
#            unknown command, a missing include file; a missing resource and
#            one too large name the argument), the overview keeps the last
#            good table meanwhile, and fixing it serves the site again; the
#            paths not found are cleared by each run; edits through a link, a
#            second name or a linked folder seen by the next request; a resource at
#            /_pagestow/ wins over the overview; Ctrl-C ends the server with
#            status 130 and nothing left behind.
#   robust   on a copy of the site: Range headers (a table and random ranges)
#            against the embedded bytes; the reload script by
#            Sec-Fetch-Dest; 320 idle connections (event streams and
#            unfinished heads kept alive) with a GET still answered, and an
#            unfinished header dropped; a second server on the same port
#            refused; keep-alive answers without delay; 405 for other methods;
#            the program and the private directory coming back; SIGTERM ending
#            it with 143 and nothing left behind.
#   connections  pipelined requests answered in order; a half-closed client
#            answered; a missing, doubled or empty Host refused, a refused
#            name escaped on its page; the soft limit of open files raised to the hard one and
#            logged; at a limit of 256, 400 idle connections and a request
#            still answered, the oldest idle ones closed to make room.
#   check    --check on small sites, one per hazard (exit 1, the warning) and a
#            clean one (exit 0); a failed run, a source the reader refuses and a
#            program that cannot be started (exit 1, what went wrong).
#   folder   pagestow-serve DIR on a small folder: its files at URLs that keep
#            their paths, with the default rules' servlets and flags and their
#            content types; hidden files and backups not served; the overview's
#            rule column; a rules file and pagestow's options after "--"; with
#            --reload, a file added (served, in the overview's rows and
#            totals), removed (404), put into a new folder, renamed; a hidden
#            file, a backup and a link out added (no run, not served, the
#            link said once); a name the walk
#            refuses (the failure page) and its fix; the rules file's ignore
#            and device lines added and removed while serving (the warnings
#            counted as ignored or gone, --device-url kept); a folder given as a
#            file: the reason on the failure page and in the server's output.
#   browser  the index page in headless Chromium with --reload: it renders,
#            and each of 10 edits in a row shows in the open page without a
#            reload from outside; a broken directive shows the failure there,
#            and the fix the page again; the overview renders, and a click on
#            a header sorts its rows, a second click the other way; an edit of
#            the style sheet alone shows without a reload (a typed value
#            stays), an edit of a page reloads it. A page that fetches a
#            fragment and runs its scripts: the fragment comes without the
#            reload script, a second copy of the script does nothing, and
#            each of five stylesheet edits leaves one link.
#            Exits 77 (skipped) when no Chromium is installed.
set -euo pipefail

if [ $# -ne 5 ]; then
  echo "usage: $0 http|live|robust|connections|check|folder|browser SERVE PAGESTOW SITE_DIR ARTEFACT_DIR" >&2
  exit 2
fi
mode=$1 serve=$2 pagestow=$3 site=$4 artefacts=$5
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$artefacts"
chromium_pid=
# shellcheck source=../server_test_lib.sh
. "$here/../server_test_lib.sh"
make_work serve-test

stop_chromium() {
  [ -n "$chromium_pid" ] || return 0
  kill "$chromium_pid" 2>/dev/null || true
  wait "$chromium_pid" 2>/dev/null || true
  chromium_pid=
}
cleanup() {
  stop_chromium
  stop_server
  remove_work
}
trap cleanup EXIT

site_args=("${example_site_args[@]}")

# Starts pagestow-serve with the given arguments on a port of the system's
# choosing; sets $base and $server_log.
start_server_with() {
  server_log="$artefacts/serve-$mode.log"
  start_server "$server_log" 's|^serving [0-9]* resources\? on http://127\.0\.0\.1:\([0-9][0-9]*\)/.*$|\1|p' \
    pagestow-serve "$serve" --port 0 "$@"
}

# The number with its thousands grouped by commas, as the overview writes it.
group() {
  printf '%s' "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'
}

# The overview's paths not found in $work/page.body, "path count" a line.
not_found_rows() {
  sed -n '/<table id="not-found">/,/<\/table>/p' "$work/page.body" |
    perl -ne 'print "$1 $2\n" while m{<tr><td><code>([^<]*)</code></td><td class="n">([0-9,]+)</td></tr>}g'
}

# "line:column" of the first place in file $1 that holds the text $2 (bytes).
directive_place() {
  text=$2 perl -ne 'if (($i = index($_, $ENV{text})) >= 0) { print "$.:", $i + 1; exit }' "$1"
}

test_http() {
  # The arrays of a plain run, read by a parser of the test's own.
  (cd "$work" && "$pagestow" -o site.cpp -d "$site" -i servlets.h "${site_args[@]}" >/dev/null)
  perl "$here/../preview/embedded_arrays.pl" "$work/site.cpp" "$work" >"$work/arrays.txt"
  start_server_with -- -o web.cpp -d "$site" -i servlets.h "${site_args[@]}"

  local url servlet flags array path name type status
  while IFS=$'\t' read -r url servlet flags array; do
    path=/$url name=$url
    case $name in
      *.html) type=text/html ;; *.css) type=text/css ;; *.js) type=text/javascript ;;
      *.svg) type=image/svg+xml ;; *.png) type=image/png ;; *.xml) type=application/xml ;;
      *.xsl) type=text/xsl ;;
    esac
    status=$(fetch "$path" "$work/plain") || { fail "$path: curl failed"; continue; }
    [ "$status" = 200 ] || fail "$path: status $status"
    same_bytes "$path: body" "$array" "$work/plain.body"
    [ "$(header "$work/plain.head" Content-Type)" = "$type" ] ||
      fail "$path: Content-Type '$(header "$work/plain.head" Content-Type)', expected $type"
    [ "$(header "$work/plain.head" Content-Length)" = "$(stat -c %s "$array")" ] ||
      fail "$path: Content-Length '$(header "$work/plain.head" Content-Length)'"
    [ "$(header "$work/plain.head" Cache-Control)" = no-store ] || fail "$path: no Cache-Control: no-store"
    if [[ $flags == *GZIP* ]]; then
      [ "$(header "$work/plain.head" Content-Encoding)" = gzip ] || fail "$path: no Content-Encoding: gzip"
      status=$(fetch "$path" "$work/packed" --compressed) || fail "$path: curl --compressed failed"
      same_bytes "$path: body with --compressed" "$site/$name" "$work/packed.body"
    else
      [ -z "$(header "$work/plain.head" Content-Encoding)" ] || fail "$path: Content-Encoding on a plain resource"
      # Never compressed by the server on its own.
      status=$(fetch "$path" "$work/packed" --compressed) || fail "$path: curl --compressed failed"
      [ -z "$(header "$work/packed.head" Content-Encoding)" ] || fail "$path: compressed by the server"
      same_bytes "$path: body with --compressed" "$array" "$work/packed.body"
    fi
    # HEAD: the same headers, no body.
    status=$(fetch "$path" "$work/head" --head) || fail "$path: HEAD failed"
    [ "$status" = 200 ] || fail "$path: HEAD gave $status"
    [ "$(header "$work/head.head" Content-Length)" = "$(stat -c %s "$array")" ] || fail "$path: HEAD Content-Length"
  done <"$work/arrays.txt"
  [ "$(wc -l <"$work/arrays.txt")" = 8 ] || fail "the plain run registered $(wc -l <"$work/arrays.txt") resources"

  # '/' is the index page; anything else is not found.
  status=$(fetch / "$work/root") || fail "/: curl failed"
  [ "$status" = 200 ] || fail "/: status $status"
  same_bytes "/: body" "$(awk -F'\t' '$1 == "index.html" { print $4 }' "$work/arrays.txt")" "$work/root.body"
  for path in /missing.html /INDEX.HTML /parts.html /sub/ /_pagestow; do
    status=$(fetch "$path" "$work/missing") || { fail "$path: curl failed"; continue; }
    [ "$status" = 404 ] || fail "$path: status $status, expected 404"
  done

  # The overview: a row per resource, the include file relative to the
  # site folder, the totals.
  expect_page /_pagestow/ 200 '<h1>8 resources, 8,048 bytes of flash</h1>'
  local size
  size=$(stat -c %s "$site/style.css")
  grep -qF "<td>style.css</td><td>text/css</td><td><code>file_servlet</code></td><td><code>(FLAG_CACHE|GZIP)|(0)</code></td><td class=\"n\" data-sort=\"$size\">$(group "$size")</td>" "$work/page.body" ||
    fail "overview: no row for style.css"
  grep -qF "<td>parts.html</td></tr>" "$work/page.body" || fail "overview: parts.html not listed by its name in the site"
  local original=0 embedded=0
  while IFS=$'\t' read -r url _ _ array; do
    original=$((original + $(stat -c %s "$site/$url")))
    embedded=$((embedded + $(stat -c %s "$array")))
  done <"$work/arrays.txt"
  grep -qF "<tfoot><tr><td>8 resources</td><td></td><td></td><td></td><td></td><td class=\"n\">$(group $original)</td><td class=\"n\">$(group $embedded)</td><td class=\"n\">$(group $((original - embedded)))</td>" "$work/page.body" ||
    fail "overview: no totals row of $original and $embedded bytes: $(grep -o '<tfoot>.*</tfoot>' "$work/page.body")"
  # The paths not found above, most requested first; not the event stream.
  for path in /missing.html /missing.html /_pagestow/events; do fetch "$path" "$work/missing" >/dev/null; done
  fetch /_pagestow/ "$work/page" >/dev/null
  not_found_rows >"$work/not-found.txt"
  printf '/missing.html 3\n/INDEX.HTML 1\n/_pagestow 1\n/parts.html 1\n/sub/ 1\n' >"$work/not-found.expected"
  cmp -s "$work/not-found.expected" "$work/not-found.txt" || fail "overview: paths not found: $(cat "$work/not-found.txt")"
  grep -qF '<p>No warnings.</p>' "$work/page.body" || fail "overview: warnings for the example site"

  # An empty resource takes the one byte of its placeholder array: the flash
  # total counts it beside the 3 and 7 bytes of the others.
  stop_server
  mkdir "$work/small" "$work/small-tmp"
  : >"$work/small/empty.txt"
  printf 'abc' >"$work/small/a.css"
  printf 'percent' >"$work/small/%41 b.txt"
  TMPDIR="$work/small-tmp" start_server_with -- -d "$work/small" empty.txt,text a.css,css '%41 b.txt,text'
  expect_page /_pagestow/ 200 '<h1>3 resources, 11 bytes of flash</h1>'
  # A link of the overview is the resource's path percent-encoded: the
  # request it makes finds the resource.
  grep -qF '<a href="/%2541%20b.txt">' "$work/page.body" || fail "overview: the link to '%41 b.txt': $(grep -o '<a href="[^"]*b.txt">' "$work/page.body")"
  expect_page '/%2541%20b.txt' 200 'percent'
}

test_live() {
  cp -r "$site" "$work/site"
  start_server_with -- -d "$work/site" "${site_args[@]}"
  expect_page /index.html 200 '<span>Sensor hub</span>'

  # The include file changes; the next request has it.
  edit "$work/site/parts.html" '<span>Sensor hub</span>' '<span>Edited hub</span>'
  expect_page /index.html 200 '<span>Edited hub</span>'
  expect_page /network.html 200 '<span>Edited hub</span>'
  # The same size, within the same second as the run before.
  edit "$work/site/parts.html" '<span>Edited hub</span>' '<span>Edited bus</span>'
  expect_page /index.html 200 '<span>Edited bus</span>'

  # A broken directive: every page answers 500 with pagestow's message, and
  # the failure page names the page's line of the directive.
  edit "$work/site/index.html" '€(g:parts.html:header)' '€(x:parts.html:header)'
  local message="pagestow: $work/site/index.html: unknown &lt;include&gt; cmd: x"
  local place
  place=$(directive_place "$work/site/index.html" '€(x:parts.html:header)')
  for path in /index.html /style.css /_pagestow/failure /missing; do
    expect_page "$path" 500 '<span id="status">exit status 1</span>'
    grep -qF -- "$message" "$work/page.body" || fail "$path: the message is not on the 500 page: $(cat "$work/page.body")"
    grep -qF -- "<p id=\"place\"><code>$work/site/index.html:$place</code>: an include directive with a command other than g or grep</p>" "$work/page.body" ||
      fail "$path: not the place $place: $(grep -F 'id="place"' "$work/page.body")"
    grep -qF -- "${place%%:*} |</span>     €(x:parts.html:header)</mark>" "$work/page.body" ||
      fail "$path: the directive's line is not marked: $(sed -n '/<pre id="context">/,/<\/pre>/p' "$work/page.body")"
  done
  # What is shown is the run's whole output, exactly (escaped for HTML).
  (cd "$work" && "$pagestow" -o "$work/plain.c" -t "$work" -d "$work/site" "${site_args[@]}" >"$work/plain.out") && fail "the broken site built"
  perl -0ne 'print $1 if m{<pre id="output">(.*?)</pre>}s' "$work/page.body" |
    perl -0pe 's/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&amp;/&/g' |
    sed "s|$work/plain.c|OUT|; s|-o [^ ]*|-o OUT|" >"$work/shown.out"
  sed "s|$work/plain.c|OUT|" "$work/plain.out" >"$work/plain.cmp"
  same_bytes "the output on the 500 page" "$work/plain.cmp" "$work/shown.out"
  # The overview keeps the last good table under a banner that links to the failure.
  expect_page /_pagestow/ 200 '<p class="banner" id="failed">The current run failed (pagestow failed: exit status 1): <a href="/_pagestow/failure">see where</a>. Below is the last good run.</p>'
  grep -qF '<h1>8 resources, ' "$work/page.body" || fail "overview while failing: no table of the last good run"

  # An include file that is not there: the directive that names it.
  edit "$work/site/index.html" '€(x:parts.html:header)' '€(g:gone.html:header)'
  place=$(directive_place "$work/site/index.html" '€(g:gone.html:header)')
  expect_page /index.html 500 "<p id=\"place\"><code>$work/site/index.html:$place</code>: an include directive whose include file cannot be read: <code>$work/site/gone.html</code></p>"

  # Fixed: the site is back.
  edit "$work/site/index.html" '€(g:gone.html:header)' '€(g:parts.html:header)'
  expect_page /index.html 200 '<span>Edited bus</span>'
  expect_page /_pagestow/ 200 '<h1>8 resources'
  grep -qF 'id="failed"' "$work/page.body" && fail "overview after the fix: still the banner"
  expect_page /_pagestow/failure 200 '<h1>The current run succeeded</h1>'

  # The paths not found are counted until the next run.
  for path in /favicon.ico /package.json /favicon.ico; do fetch "$path" "$work/missing" >/dev/null; done
  fetch /_pagestow/ "$work/page" >/dev/null
  not_found_rows >"$work/not-found.txt"
  printf '/favicon.ico 2\n/package.json 1\n' >"$work/not-found.expected"
  cmp -s "$work/not-found.expected" "$work/not-found.txt" || fail "overview: paths not found: $(cat "$work/not-found.txt")"
  edit "$work/site/parts.html" '<span>Edited bus</span>' '<span>Edited hub</span>'
  expect_page /_pagestow/ 200 '<p id="not-found">No request since the last run'

  # A resource that goes away and comes back: the argument is named.
  mv "$work/site/app.js" "$work/app.js"
  expect_page /index.html 500 "file $work/site/app.js not found, exit"
  grep -qF "<p id=\"place\">The file argument 4 names a file that is not there: <code>$work/site/app.js</code></p>" "$work/page.body" ||
    fail "a missing resource: $(grep -F 'id="place"' "$work/page.body")"
  mv "$work/app.js" "$work/site/app.js"
  expect_page /app.js 200 'use strict' --compressed
  stop_server

  # A resource too large for pagestow from the first run on: the argument is
  # named, and the overview has no table to show.
  mkdir -p "$work/big"
  printf '<p>x</p>\n' >"$work/big/a.html"
  truncate -s 10000000 "$work/big/big.bin"
  start_server_with -- -d "$work/big" a.html,page big.bin,file
  expect_page /a.html 500 "<p id=\"place\">The file argument 2 is too large for pagestow, read or compressed: <code>$work/big/big.bin</code></p>"
  expect_page /_pagestow/ 200 '<p id="no-table">No run has succeeded yet'
  rm "$work/big/big.bin"
  stop_server

  # An edit that keeps the size and puts the old time back (cp -p), and a file
  # of the same size and time renamed over the page: with --reload each is
  # run at once, by the system's notice, well inside the look once a second
  # (ten rounds: a look once a second alone would leave one of them to
  # wait longer than 700 ms all but once in thirty).
  mkdir -p "$work/same" "$work/same-stage"
  printf '<p>v00</p>\n' >"$work/same/index.html"
  touch -d '2020-01-01 00:00:00' "$work/same/index.html"
  start_server_with --reload -- -d "$work/same" index.html,page
  expect_page /index.html 200 '<p>v00</p>'
  local round runs started elapsed
  for round in $(seq 10); do
    printf '<p>v%02d</p>\n' "$round" >"$work/same-stage/index.html"
    touch -d '2020-01-01 00:00:00' "$work/same-stage/index.html"
    sleep 0.2
    runs=$(grep -c '^pagestow ran again' "$server_log" || true)
    started=$(date +%s%N)
    if [ $((round % 2)) = 1 ]; then
      cp -p "$work/same-stage/index.html" "$work/same/index.html"
    else
      mv "$work/same-stage/index.html" "$work/same/index.html"
    fi
    for _ in $(seq 1000); do
      [ "$(grep -c '^pagestow ran again' "$server_log" || true)" -gt "$runs" ] && break
      sleep 0.01
    done
    elapsed=$((($(date +%s%N) - started) / 1000000))
    echo "an edit with the old time put back (round $round): run after $elapsed ms"
    [ "$elapsed" -lt 700 ] || fail "an edit with the old time put back (round $round): run after $elapsed ms"
    expect_page /index.html 200 "$(printf '<p>v%02d</p>' "$round")"
  done
  stop_server

  # Edits that no notice of the site's own folders tells of: the include file a
  # link to a file elsewhere (renamed over there, as an editor saves), or a
  # second name of one written in place there; the whole site reached through
  # a linked folder. The next request has each.
  local how round
  for how in link "second name" "linked folder"; do
    rm -rf "$work/elsewhere" "$work/linked" "$work/through"
    mkdir -p "$work/elsewhere" "$work/linked"
    cp -r "$site/." "$work/linked/"
    local served=$work/linked parts=$work/elsewhere/parts.html
    case $how in
      link) mv "$work/linked/parts.html" "$parts" && ln -s "$parts" "$work/linked/parts.html" ;;
      "second name") ln "$work/linked/parts.html" "$parts" ;;
      "linked folder") ln -s "$work/linked" "$work/through" && served=$work/through parts=$work/linked/parts.html ;;
    esac
    start_server_with -- -d "$served" "${site_args[@]}"
    expect_page /index.html 200 '<span>Sensor hub</span>'
    for round in 1 2; do
      if [ "$how" = "second name" ]; then
        sed "s|<span>[A-Za-z0-9 ]*hub</span>|<span>Edited $round hub</span>|" "$parts" >"$work/edited"
        cat "$work/edited" >"$parts"
      else
        edit "$parts" "$( [ $round = 1 ] && echo 'Sensor hub' || echo 'Edited 1 hub')" "Edited $round hub"
      fi
      expect_page /index.html 200 "<span>Edited $round hub</span>"
    done
    stop_server
  done

  # Ctrl-C: the server ends with status 130 and leaves no temporary file. A
  # resource at /_pagestow/ takes the place of the overview.
  mkdir -p "$work/tmp" "$work/own"
  printf '<p>own page</p>\n' >"$work/own/index.html"
  TMPDIR="$work/tmp" start_server_with -- -d "$work/own" -r /_pagestow index.html,page
  expect_page /_pagestow/ 200 '<p>own page</p>'
  signal_server INT
  [ "$ended" = 130 ] || fail "Ctrl-C: pagestow-serve ended with status $ended"
  [ -z "$(ls -A "$work/tmp")" ] || fail "Ctrl-C: left $(ls -A "$work/tmp") behind"
}

test_robust() {
  cp -r "$site" "$work/site"
  mkdir -p "$work/tmp" "$work/bin"
  cp "$pagestow" "$work/bin/pagestow"
  TMPDIR="$work/tmp" start_server_with --reload --pagestow "$work/bin/pagestow" -- -d "$work/site" "${site_args[@]}"
  local port=${base##*:}

  # Ranges of the embedded bytes: a plain file and gzip data; and of a page
  # as it is served, with the script that --reload adds.
  (cd "$work" && "$pagestow" -o site.cpp -d "$work/site" -i servlets.h "${site_args[@]}" >/dev/null)
  perl "$here/../preview/embedded_arrays.pl" "$work/site.cpp" "$work" >"$work/arrays.txt"
  local url array
  while IFS=$'\t' read -r url _ _ array; do
    case $url in icon.png | app.js) check_ranges "/$url" "$array" ;; esac
  done <"$work/arrays.txt"
  fetch /index.html "$work/served" >/dev/null || fail "/index.html: curl failed"
  check_ranges /index.html "$work/served.body"
  # The script goes where a window shows the page, not into a fragment a
  # page's script fetches.
  local dest
  for dest in document iframe empty; do
    fetch /index.html "$work/dest" -H "Sec-Fetch-Dest: $dest" >/dev/null || fail "Sec-Fetch-Dest $dest: curl failed"
    if [ "$dest" = empty ]; then
      same_bytes "Sec-Fetch-Dest $dest" "$(awk -F'\t' '$1 == "index.html" { print $4 }' "$work/arrays.txt")" "$work/dest.body"
    else
      same_bytes "Sec-Fetch-Dest $dest" "$work/served.body" "$work/dest.body"
    fi
  done
  grep -qF '/_pagestow/events' "$work/served.body" || fail "/index.html with --reload: no script"

  # Other methods: 405, with the methods there are.
  local method status
  for method in POST PUT PATCH DELETE OPTIONS TRACE; do
    status=$(fetch /index.html "$work/method" -X "$method" -H 'Content-Length: 0') || { fail "$method: curl failed"; continue; }
    [ "$status" = 405 ] || fail "$method: status $status, expected 405"
    [ "$(header "$work/method.head" Allow)" = "GET, HEAD" ] || fail "$method: Allow '$(header "$work/method.head" Allow)'"
  done
  status=$(fetch /index.html "$work/method" --data x=1) || fail "POST with a body: curl failed"
  [ "$status" = 405 ] || fail "POST with a body: status $status, expected 405"

  # Keep-alive: ten requests on one connection, the later ones without the
  # delay of a small write held back (about 40 ms each).
  local times=() median
  mapfile -t times < <(curl -sS --max-time 20 --noproxy '*' -w '%{time_total}\n' \
    $(for _ in $(seq 10); do printf -- '-o /dev/null %s/index.html ' "$base"; done))
  median=$(printf '%s\n' "${times[@]:1}" | sort -n | sed -n 5p)
  awk -v m="$median" 'BEGIN { exit !(m < 0.02) }' || fail "keep-alive: the median request took $median s: ${times[*]}"

  # 160 open event streams and 160 unfinished heads at once, the heads kept
  # from timing out by a byte a second: an ordinary GET is still answered. A
  # server that serves connections from a bounded set of threads would not
  # answer it while they are open (the streams never end, a head only after
  # 30 s), so the limit can be curl's 20 s, which holds on a loaded machine.
  local streams=() heads=() fd k trickle
  for k in $(seq 160); do
    exec {fd}<>"/dev/tcp/127.0.0.1/$port"
    printf 'GET /_pagestow/events HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n\r\n' "$port" >&"$fd"
    streams+=("$fd")
    exec {fd}<>"/dev/tcp/127.0.0.1/$port"
    printf 'GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n' "$port" >&"$fd"
    heads+=("$fd")
  done
  (while :; do
    for fd in "${heads[@]}"; do printf x >&"$fd"; done
    sleep 1
  done) 2>/dev/null &
  trickle=$!
  local took
  took=$(curl -sS --max-time 20 --noproxy '*' -o "$work/busy.body" -w '%{http_code} %{time_total}' "$base/app.js") ||
    fail "a GET beside 320 idle connections: curl failed"
  kill "$trickle"
  wait "$trickle" 2>/dev/null || true
  [ "${took% *}" = 200 ] || fail "a GET beside 320 idle connections: $took (status, seconds)"
  # No head was answered, and each stream had its answer: all were open.
  local line
  for fd in "${heads[@]}"; do
    ! IFS= read -r -t 0 -u "$fd" || { IFS= read -r -t 1 -u "$fd" line; fail "an unfinished head answered: $line"; break; }
  done
  for fd in "${streams[@]}"; do
    IFS= read -r -t 5 -u "$fd" line || true
    [[ $line == "HTTP/1.1 200 "* ]] || { fail "an event stream beside the GET: '$line'"; break; }
  done
  for fd in "${streams[@]}" "${heads[@]}"; do exec {fd}>&-; done

  # An unfinished header is given up after 5 s without a byte: 400.
  local started line=
  exec {fd}<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET /index.html HTTP/1.1\r\n' >&"$fd"
  started=$(date +%s%N)
  IFS= read -r -t 15 -u "$fd" line || true
  took=$((($(date +%s%N) - started) / 1000000))
  exec {fd}>&-
  [ "$took" -ge 4000 ] && [ "$took" -lt 10000 ] && [[ $line == "HTTP/1.1 400 "* ]] ||
    fail "an unfinished header: '$line' after $took ms, expected 400 after about 5000"

  # A second server on the same port is refused, and the first keeps it.
  local second=0 out
  out=$(TMPDIR="$work/tmp" timeout 20 "$serve" --port "$port" -- -d "$work/site" icon.png,file 2>&1) || second=$?
  [ "$second" = 1 ] || fail "a second server on port $port: exit status $second"
  [[ $out == *"pagestow-serve: cannot listen on 127.0.0.1 port $port"* ]] || fail "a second server on port $port: $out"
  for k in $(seq 5); do
    fetch /icon.png "$work/first" >/dev/null || fail "after the second server: curl failed"
    cmp -s "$work/first.body" "$site/icon.png" || fail "after the second server: another site answered"
  done

  # The program goes away and comes back: the failed run is made again
  # without any edit of the site.
  mv "$work/bin/pagestow" "$work/bin/gone"
  edit "$work/site/parts.html" '<span>Sensor hub</span>' '<span>Missing hub</span>'
  expect_page /index.html 500 'pagestow could not be started'
  mv "$work/bin/gone" "$work/bin/pagestow"
  expect_page /index.html 200 '<span>Missing hub</span>'

  # The private directory goes away (removed by its known contents): the next
  # run makes it again.
  local private
  private=$(ls -d "$work"/tmp/pagestow-*)
  rm -f "$private"/site.c
  rmdir "$private/tmp" "$private"
  edit "$work/site/parts.html" '<span>Missing hub</span>' '<span>Remade hub</span>'
  expect_page /index.html 200 '<span>Remade hub</span>'

  # SIGTERM: 143, and nothing left behind.
  signal_server TERM
  [ "$ended" = 143 ] || fail "SIGTERM: pagestow-serve ended with status $ended"
  [ -z "$(ls -A "$work/tmp")" ] || fail "SIGTERM: left $(ls -A "$work/tmp") behind"

}

test_connections() {
  cp -r "$site" "$work/site"
  mkdir -p "$work/tmp"
  (cd "$work" && "$pagestow" -o site.cpp -d "$work/site" "${site_args[@]}" >/dev/null)
  perl "$here/../preview/embedded_arrays.pl" "$work/site.cpp" "$work" >"$work/arrays.txt"
  local index icon
  index=$(awk -F'\t' '$1 == "index.html" { print $4 }' "$work/arrays.txt")
  icon=$(awk -F'\t' '$1 == "icon.png" { print $4 }' "$work/arrays.txt")
  local raw=(python3 "$here/raw_client.py") hard
  hard=$(ulimit -H -n)

  # A soft limit of 256 below the hard one is raised to it, and said.
  server_log="$artefacts/serve-$mode.log"
  TMPDIR="$work/tmp" start_server "$server_log" 's|^serving [0-9]* resources\? on http://127\.0\.0\.1:\([0-9][0-9]*\)/.*$|\1|p' \
    pagestow-serve bash -c 'ulimit -S -n 256 2>/dev/null; exec "$0" "$@"' "$serve" --port 0 -- -d "$work/site" "${site_args[@]}"
  local port=${base##*:} host="127.0.0.1:${base##*:}"
  [ "$hard" = unlimited ] || grep -qxF "open files: at most $hard; near it, the connections idle longest are closed" "$server_log" ||
    fail "the limit of open files: $(grep '^open files' "$server_log") (hard limit $hard)"

  # Three requests in one write are answered in order, the HEAD without a body.
  printf 'GET /index.html HTTP/1.1\r\nHost: %s\r\n\r\nHEAD /icon.png HTTP/1.1\r\nHost: %s\r\n\r\nGET /icon.png HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' \
    "$host" "$host" "$host" | "${raw[@]}" exchange "$port" | "${raw[@]}" answers "$work/piped" 2 >"$work/piped.txt"
  [ "$(cat "$work/piped.txt")" = "$(printf '1 200\n2 200\n3 200')" ] || fail "pipelined requests: $(tr '\n' ' ' <"$work/piped.txt")"
  same_bytes "the first pipelined answer" "$index" "$work/piped.1"
  same_bytes "the third pipelined answer" "$icon" "$work/piped.3"
  # A client that ends its sending half after the request still gets the answer.
  printf 'GET /icon.png HTTP/1.1\r\nHost: %s\r\n\r\n' "$host" | "${raw[@]}" exchange "$port" half-close |
    "${raw[@]}" answers "$work/half" >"$work/half.txt"
  [ "$(cat "$work/half.txt")" = "1 200" ] || fail "a half-closed client: $(tr '\n' ' ' <"$work/half.txt")"
  same_bytes "the answer to a half-closed client" "$icon" "$work/half.1"
  # A Host missing (also in HTTP/1.0), doubled or empty: 400. A name not
  # allowed is shown escaped on the refusal page.
  local request
  for request in 'GET / HTTP/1.0\r\n\r\n' 'GET / HTTP/1.0\r\nHost: %s\r\nHost: %s\r\n\r\n' \
    'GET / HTTP/1.1\r\nHost: \r\n\r\n'; do
    # shellcheck disable=SC2059
    printf "$request" "$host" "$host" | "${raw[@]}" exchange "$port" | "${raw[@]}" answers "$work/host" >"$work/host.txt"
    [ "$(head -n 1 "$work/host.txt")" = "1 400" ] || fail "Host in '$request': $(tr '\n' ' ' <"$work/host.txt")"
  done
  expect_page /index.html 403 '<code>&lt;b&gt;&amp;x:1</code>' -H 'Host: <b>&x:1'
  grep -qF '<b>' "$work/page.body" && fail "the refused Host is not escaped: $(cat "$work/page.body")"
  stop_server

  # At a limit of 256 open files, 300 connections that send nothing and 100
  # kept alive after a request: a new request is answered, and the
  # connections idle longest were closed to make room.
  # Left out under the sanitizers: their own checks open files (a pipe that
  # tells whether memory may be read), and at the limit that this step reaches
  # on purpose they fail as if memory were bad and end the server.
  if [ -n "${ASAN_OPTIONS:-}${UBSAN_OPTIONS:-}" ]; then
    echo "the crowd at 256 open files is left out under the sanitizers"
    return 0
  fi
  TMPDIR="$work/tmp" start_server "$server_log" 's|^serving [0-9]* resources\? on http://127\.0\.0\.1:\([0-9][0-9]*\)/.*$|\1|p' \
    pagestow-serve bash -c 'ulimit -n 256 && exec "$0" "$@"' "$serve" --port 0 -- -d "$work/site" "${site_args[@]}"
  port=${base##*:} host="127.0.0.1:${base##*:}"
  grep -qxF "open files: at most 256; near it, the connections idle longest are closed" "$server_log" ||
    fail "the limit of open files: $(grep '^open files' "$server_log")"
  "${raw[@]}" crowd "$port" "$host" 300 100 >"$work/crowd.txt" || fail "the crowd of connections: the client failed"
  local answered closed first_half
  answered=$(sed -n 's/^answered \([^ ]*\) .*/\1/p' "$work/crowd.txt")
  read -r _ closed first_half < <(grep '^silent-closed' "$work/crowd.txt")
  [ "$answered" = 200 ] || fail "a request beside 400 idle connections at 256 open files: $(tr '\n' ' ' <"$work/crowd.txt")"
  [ "${closed:-0}" -ge 100 ] && [ "$((2 * first_half))" -ge "$closed" ] ||
    fail "the connections closed to make room, not the oldest first: $(tr '\n' ' ' <"$work/crowd.txt")"
}

# One --check case: a site of the given files in a directory of its own, the
# arguments, the expected exit status and the lines expected in the output.
check_case() {
  local what=$1 files=$2 status=$3 expected=$4
  shift 4
  local dir="$work/check/$what" got
  mkdir -p "$dir"
  (cd "$dir" && eval "$files")
  got=0
  (cd "$dir" && "$serve" --check -- "$@") >"$dir/out" 2>&1 || got=$?
  [ "$got" = "$status" ] || fail "check $what: exit status $got, expected $status: $(cat "$dir/out")"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    grep -qxF -- "$line" "$dir/out" || fail "check $what: no line '$line' in: $(cat "$dir/out")"
  done <<<"$expected"
}

test_check() {
  check_case clean 'printf "<p>\n  <b>x</b>\n</p>\n" >a.html; printf "a  b\n" >b.txt' 0 \
    "2 resources, 0 warnings" a.html,page b.txt,text
  check_case character 'printf "<p>\n\xe4\xb8\x80(note)</p>\n" >a.html' 1 \
    "a.html:2:1: warning: the character \"$(printf '\xe4\xb8\x80')(\" starts an include directive: its last byte, 0x80, reads as a euro sign; it is never closed, so the rest of the file (12 bytes) is dropped [accidental-directive]
1 resource, 1 warning" a.html,page
  check_case pre 'printf "<pre>\n  x\n</pre>\n" >a.html' 1 \
    "a.html:2:1: warning: in the text of <pre> (line 1, column 1), compaction drops the indentation of this line; keep such text in a .txt resource [compacted-text]" \
    a.html,page
  check_case textarea-in-include 'printf "€(g:p.html:form)\n" >a.html; printf "<!-- form\n<textarea>\n  x</textarea> -->\n" >p.html' 1 \
    "p.html:3:1: warning: in the text of <textarea> (line 2, column 1), compaction drops the indentation of this line; keep such text in a .txt resource [compacted-text]" \
    a.html,page
  check_case attribute 'printf "<a title=\"one\n   two\">x</a>\n" >a.xml' 1 \
    "a.xml:2:1: warning: in the value of the attribute title of <a> (line 1, column 1), compaction drops the indentation of this line [compacted-attribute]" \
    a.xml,data
  check_case script 'printf "<script>\nlet a = 1; // one \nlet b = 2;\n</script>\n" >a.htm' 1 \
    "a.htm:2:12: warning: a \"//\" comment in an inline script ends in blanks: compaction joins the next line into the comment [joined-script-comment]" \
    a.htm,page
  check_case same-url 'mkdir d; printf a >a.css; printf b >d/a.css' 1 \
    "d/a.css: warning: the URL /a.css is registered by a.css already: a server that looks it up finds only the first [duplicate-url]" \
    a.css,css d/a.css,css
  check_case no-servlet 'printf "<p>x</p>\n" >a.html; printf "<!-- servlet page -->\n<p>y</p>\n" >b.html' 1 \
    "a.html: warning: no servlet: neither the command line nor a metadata comment names one, so it is registered with the servlet 0 [no-servlet]
2 resources, 1 warning" a.html b.html
  # Compressed markup is not compacted; a .txt page is not markup; an empty
  # textarea and one without indentation are left as they are.
  check_case not-compacted 'printf "<pre>\n x</pre>\n" >a.html; cp a.html b.txt; printf "<textarea id=c>\n</textarea><textarea>a\nb</textarea>\n" >c.html' 0 \
    "3 resources, 0 warnings, 1 note" a.html,page,GZIP b.txt,text c.html,page
  check_case failing 'printf "\x80(zz:a:b)" >a.html' 1 \
    "pagestow: a.html: unknown <include> cmd: zz
pagestow-serve: pagestow failed: exit status 1" a.html,page

  # A program that writes what pagestow never writes: the reader refuses it.
  local fake="$work/fake-pagestow" out status
  printf '#!/bin/sh\nwhile [ $# -gt 0 ]; do [ "$1" = -o ] && out=$2; shift; done\nprintf "// generated\\r\\n" >"$out"\n' >"$fake"
  chmod +x "$fake"
  status=0
  out=$("$serve" --check --pagestow "$fake" -- a.html 2>&1) || status=$?
  [ "$status" = 1 ] || fail "check with a faulty source: exit status $status"
  [[ $out == *"pagestow-serve: the generated source cannot be read: "*"/site.c, line 1: expected the array head \"static byte file0_content[] = {\", found \"// generated\""* ]] ||
    fail "check with a faulty source: $out"
  status=0
  out=$("$serve" --check --pagestow "$work/no-such-program" -- a.html 2>&1) || status=$?
  [ "$status" = 1 ] && [[ $out == *"pagestow-serve: pagestow failed: pagestow could not be started"* ]] ||
    fail "check without a program: exit status $status, $out"
}

test_folder() {
  mkdir -p "$work/web/css" "$work/web/.git" "$work/tmp"
  printf '<!DOCTYPE html>\n<p>hi</p>\n' >"$work/web/index.html"
  # 680 bytes: the default rules compress a text asset from 256 bytes more than
  # its name's length on.
  for i in $(seq 40); do printf 'p { color: red }\n'; done >"$work/web/css/site.css"
  printf 'wOF2' >"$work/web/font.woff2"
  printf 'secret' >"$work/web/.git/config"
  printf 'old' >"$work/web/index.html~"
  TMPDIR="$work/tmp" start_server_with "$work/web"
  grep -qx 'serving 3 resources on http://127.0.0.1:[0-9]*/' "$server_log" || fail "folder: $(head -n 3 "$server_log")"
  expect_page /index.html 200 '<p>hi</p>'
  local got path
  got=$(fetch /css/site.css "$work/css" --compressed) || fail "/css/site.css: curl failed"
  [ "$got" = 200 ] || fail "/css/site.css: status $got"
  same_bytes "/css/site.css" "$work/web/css/site.css" "$work/css.body"
  [ "$(header "$work/css.head" Content-Encoding)" = gzip ] || fail "/css/site.css: not sent compressed"
  [ "$(header "$work/css.head" Content-Type)" = text/css ] || fail "/css/site.css: $(header "$work/css.head" Content-Type)"
  fetch /font.woff2 "$work/font" >/dev/null || fail "/font.woff2: curl failed"
  [ "$(header "$work/font.head" Content-Type)" = font/woff2 ] || fail "/font.woff2: $(header "$work/font.head" Content-Type)"
  for path in /.git/config /index.html~; do
    got=$(fetch "$path" "$work/left-out") || fail "$path: curl failed"
    [ "$got" = 404 ] || fail "$path: status $got, expected 404"
  done
  expect_page /_pagestow/ 200 '<th>Content type</th><th>Rule</th><th>Servlet</th>'
  grep -qF '<td>text/css</td><td><code>*.css (default)</code></td><td><code>file_servlet</code></td><td><code>(FLAG_CACHE|GZIP)|(0)</code></td>' "$work/page.body" ||
    fail "folder: the overview's row of css/site.css: $(grep -o '<tr><td><a href="/css/site.css">.*</tr>' "$work/page.body")"
  stop_server

  # A rules file, and pagestow's own options after the folder.
  printf '# every file alike\n* raw_servlet,FLAG_RAW\n' >"$work/rules.txt"
  TMPDIR="$work/tmp" start_server_with --rules "$work/rules.txt" "$work/web" -- -r /ui
  expect_page /ui/index.html 200 '<p>hi</p>'
  # The address it names is the site's own under the root, and answers.
  grep -qx 'serving 3 resources on http://127.0.0.1:[0-9]*/ui/' "$server_log" || fail "folder under /ui: $(head -n 1 "$server_log")"
  expect_page /ui/ 200 '<p>hi</p>'
  expect_page /_pagestow/ 200 "<td><code>* ($work/rules.txt:2)</code></td><td><code>raw_servlet</code></td><td><code>(FLAG_RAW)|(0)</code></td>"
  stop_server

  # The folder as it changes, with --reload: each change is seen without a
  # request (files come by rename, whole), runs pagestow on the new set of
  # files, and shows in the overview's rows and totals.
  mkdir -p "$work/live" "$work/stage"
  printf '<p>one</p>\n' >"$work/live/index.html"
  TMPDIR="$work/tmp" start_server_with --reload "$work/live"
  local runs=0
  # next_run EXPECTED WHAT: waits at most 10 s for the next run's line in the
  # log, which must begin with EXPECTED.
  next_run() {
    local line
    runs=$((runs + 1))
    for _ in $(seq 100); do
      [ "$(grep -c '^pagestow ran again\|^pagestow failed' "$server_log")" -ge "$runs" ] && break
      sleep 0.1
    done
    line=$(grep '^pagestow ran again\|^pagestow failed' "$server_log" | sed -n "${runs}p")
    [[ $line == "$1"* ]] || fail "$2: the run's line is '$line', expected '$1'"
  }
  printf 'b { color: blue }\n' >"$work/stage/new.css"
  mv "$work/stage/new.css" "$work/live/new.css"
  next_run 'pagestow ran again: 2 resources,' "a file added"
  expect_page /new.css 200 'color: blue' --compressed
  expect_page /_pagestow/ 200 '<tfoot><tr><td>2 resources</td>'
  grep -qF '<td>text/css</td><td><code>*.css (default)</code></td>' "$work/page.body" ||
    fail "a file added: no row of new.css in the overview"
  rm "$work/live/new.css"
  next_run 'pagestow ran again: 1 resource,' "a file removed"
  got=$(fetch /new.css "$work/gone") || fail "/new.css: curl failed"
  [ "$got" = 404 ] || fail "a file removed: /new.css status $got, expected 404"
  # A new folder is watched: a file put into it later counts.
  mkdir "$work/live/sub"
  sleep 0.5
  printf 'let a = 1;\n' >"$work/stage/a.js"
  mv "$work/stage/a.js" "$work/live/sub/a.js"
  next_run 'pagestow ran again: 2 resources,' "a file in a new folder"
  expect_page /sub/a.js 200 'let a = 1;' --compressed
  mv "$work/live/sub/a.js" "$work/live/sub/b.js"
  next_run 'pagestow ran again: 2 resources,' "a file renamed"
  expect_page /sub/b.js 200 'let a = 1;' --compressed
  got=$(fetch /sub/a.js "$work/gone") || fail "/sub/a.js: curl failed"
  [ "$got" = 404 ] || fail "a file renamed: the old name's status $got, expected 404"
  # Hidden files and backups that come later are left out, and run nothing.
  printf 'x' >"$work/live/.hidden"
  printf 'x' >"$work/live/sub/b.js~"
  sleep 1.5
  for path in /.hidden /sub/b.js~; do
    got=$(fetch "$path" "$work/left-out") || fail "$path: curl failed"
    [ "$got" = 404 ] || fail "$path added later: status $got, expected 404"
  done
  [ "$(grep -c '^pagestow ran again\|^pagestow failed' "$server_log")" = "$runs" ] ||
    fail "a hidden file and a backup added: pagestow ran: $(tail -n 1 "$server_log")"
  # A link out of the folder added later: left out, said once, nothing run.
  ln -s "$work/web" "$work/live/out"
  local said="pagestow-serve: $work/live/out left out: a symbolic link to $work/web, which leads outside the folder"
  for _ in $(seq 50); do grep -qxF "$said" "$server_log" && break; sleep 0.1; done
  sleep 1.2
  [ "$(grep -cxF "$said" "$server_log")" = 1 ] || fail "a link out added: said $(grep -cxF "$said" "$server_log") times"
  [ "$(grep -c '^pagestow ran again\|^pagestow failed' "$server_log")" = "$runs" ] ||
    fail "a link out added: pagestow ran: $(tail -n 1 "$server_log")"
  rm "$work/live/out"
  # A name the walk refuses: the failure page says why, the last good table
  # stays in the overview; without it the site is back.
  printf 'x' >"$work/stage/a,b.html"
  mv "$work/stage/a,b.html" "$work/live/sub/a,b.html"
  next_run 'pagestow failed (the file sub/a,b.html of the folder' "a name refused"
  expect_page /_pagestow/failure 500 "<span id=\"status\">the file sub/a,b.html of the folder $work/live holds a comma, where pagestow would end its name</span>"
  expect_page /_pagestow/ 200 '<tfoot><tr><td>2 resources</td>'
  grep -qF 'id="failed"' "$work/page.body" || fail "a name refused: no banner in the overview"
  rm "$work/live/sub/a,b.html"
  next_run 'pagestow ran again: 2 resources,' "the name removed"
  expect_page /_pagestow/failure 200 '<h1>The current run succeeded</h1>'
  expect_page /sub/b.js 200 'let a = 1;' --compressed
  stop_server

  # The rules file's ignore and device lines, edited while serving, with
  # --device-url given: three pages that each load a script the site lacks.
  mkdir -p "$work/loads"
  local p
  for p in a:/lib/jquery.js b:/api/state.js c:/cgi/x.js; do
    printf '<script src="%s"></script>\n' "${p#*:}" >"$work/loads/${p%%:*}.html"
  done
  # put_rules TEXT: the rules file takes TEXT whole, by rename.
  put_rules() {
    printf '%s' "$1" >"$work/stage/loads.rules"
    mv "$work/stage/loads.rules" "$work/loads.rules"
  }
  # warnings_are HEADING WHAT: the overview's count of warnings, and which of
  # the three loads it lists.
  warnings_are() {
    expect_page /_pagestow/ 200 "$1</h2>"
    local listed
    listed=$(grep -o '&lt;script src&gt; loads /[a-z]*/' "$work/page.body" | sed 's|.* loads ||' | tr '\n' ' ' || true)
    [ "$listed" = "$2" ] || fail "$3: the overview lists '$listed', expected '$2'"
  }
  local page_rules=$'*.html page_servlet\n'
  put_rules "$page_rules"
  TMPDIR="$work/tmp" start_server_with --reload --device-url '/cgi/**' --rules "$work/loads.rules" "$work/loads"
  runs=0
  warnings_are '<h2 class="bad">2 warnings' '/lib/ /api/ ' "at start"
  put_rules "ignore missing-resource a.html"$'\n'"$page_rules"
  next_run 'pagestow ran again: 3 resources,' "an ignore line added"
  warnings_are '<h2 class="bad">1 warning, 1 ignored' '/api/ ' "an ignore line added"
  put_rules "ignore missing-resource a.html"$'\n'"$page_rules/api/** device"$'\n'
  next_run 'pagestow ran again: 3 resources,' "a device line added"
  warnings_are '<h2>0 warnings, 1 ignored' '' "a device line added"
  put_rules "$page_rules"
  next_run 'pagestow ran again: 3 resources,' "both lines removed"
  warnings_are '<h2 class="bad">2 warnings' '/lib/ /api/ ' "both lines removed"
  stop_server

  # A folder given as a file: the failure says why.
  TMPDIR="$work/tmp" start_server_with -- -d "$work" web,page
  expect_page /_pagestow/failure 500 "<p id=\"reason\">The reason: $work/web is a folder, and pagestow embeds files: give the folder as DIR"
  grep -qxF "the reason: $work/web is a folder, and pagestow embeds files: give the folder as DIR (pagestow-serve DIR, pagestow-check DIR) or as DIRECTORY of the CMake function to embed every file in it" "$server_log" ||
    fail "folder given as a file: no reason in the server's output: $(head -n 5 "$server_log")"
  stop_server
}

# Starts headless Chromium with a fresh profile and remote debugging on page
# $1; sets $page_ws, the page's DevTools address. Waits at most 20 s.
start_chromium() {
  local profile port= list
  profile=$(mktemp -d "$work/profile.XXXXXX")
  local flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
    --disable-component-update --disable-sync "--user-data-dir=$profile" --remote-debugging-port=0)
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  # Chromium keeps a directory of its own in TMPDIR: inside the profile, it goes with it.
  TMPDIR="$profile" timeout 120 "$chromium" "${flags[@]}" "$1" >/dev/null 2>>"$artefacts/chromium.log" &
  chromium_pid=$!
  page_ws=
  for _ in $(seq 200); do
    port=$(head -n 1 "$profile/DevToolsActivePort" 2>/dev/null || true)
    if [ -n "$port" ]; then
      list=$(curl -sS --max-time 5 --noproxy '*' "http://127.0.0.1:$port/json/list" 2>/dev/null || true)
      page_ws=$(printf '%s' "$list" | perl -0ne 'if (/"type": "page",.*?"webSocketDebuggerUrl": "([^"]*)"/s) { print $1 }')
      [ -n "$page_ws" ] && return 0
    fi
    sleep 0.1
  done
  echo "FAIL: Chromium gave no page to debug within 20 s"
  exit 1
}

# The value of a JavaScript expression in the page, or "" when it fails.
page_eval() {
  perl "$here/devtools_eval.pl" "$page_ws" "$1" 2>>"$artefacts/chromium.log" || true
}

# Waits at most $3 tenths of a second until the expression $1 gives $2.
wait_for_value() {
  local expression=$1 expected=$2 tenths=$3 value=
  for _ in $(seq "$tenths"); do
    value=$(page_eval "$expression")
    [ "$value" = "$expected" ] && return 0
    sleep 0.1
  done
  fail "'$expression' gave '$value', expected '$expected' (waited $((tenths / 10)) s)"
  return 1
}

test_browser() {
  chromium=$(command -v chromium || command -v chromium-browser || true)
  if [ -z "$chromium" ]; then
    echo "chromium is not installed: the browser test is skipped"
    exit 77
  fi
  : >"$artefacts/chromium.log"
  cp -r "$site" "$work/site"
  start_server_with --reload -- -d "$work/site" "${site_args[@]}"
  start_chromium "$base/index.html"

  # The page renders with its included header and footer, its gzip-compressed
  # style sheet and its script.
  local brand="document.querySelector('header .brand span').textContent"
  wait_for_value "$brand" "Sensor hub" 200 || return
  wait_for_value "document.querySelector('footer span').textContent" "SH-200 sensor hub · firmware 2.3.1" 50 || true
  wait_for_value "document.getElementById('ui-check').textContent" "style sheet and script loaded" 50 || true

  # Each edit of the include file shows in the open page on its own: the page
  # reloads itself, within 10 s.
  local round started elapsed
  for round in $(seq 10); do
    started=$(date +%s%N)
    edit "$work/site/parts.html" "<span>$([ "$round" = 1 ] && echo Sensor || echo "Edit $((round - 1))") hub</span>" \
      "<span>Edit $round hub</span>"
    wait_for_value "$brand" "Edit $round hub" 100 || break
    elapsed=$((($(date +%s%N) - started) / 1000000))
    echo "round $round: the edit showed after $elapsed ms"
  done
  wait_for_value "performance.getEntriesByType('navigation')[0].type" reload 10 || true
  # An overview page that reloads too: a broken page shows the failure, and
  # the fixed one the site again.
  edit "$work/site/index.html" '€(g:parts.html:header)' '€(x:parts.html:header)'
  wait_for_value "document.getElementById('status') && document.getElementById('status').textContent" "exit status 1" 100 || true
  edit "$work/site/index.html" '€(x:parts.html:header)' '€(g:parts.html:header)'
  wait_for_value "$brand" "Edit 10 hub" 100 || true

  # The overview renders its rows with the totals last; a click on the header
  # "Embedded" sorts the rows by the embedded bytes, largest first, and a
  # second click smallest first.
  (cd "$work" && "$pagestow" -o site.cpp -d "$work/site" "${site_args[@]}" >/dev/null)
  perl "$here/../preview/embedded_arrays.pl" "$work/site.cpp" "$work" >"$work/arrays.txt"
  local by_size url array
  by_size=$(while IFS=$'\t' read -r url _ _ array; do echo "$(stat -c %s "$array") $url"; done <"$work/arrays.txt" |
    sort -s -k1,1nr | cut -d' ' -f2 | tr '\n' ' ')
  page_eval "location.href = '$base/_pagestow/'" >/dev/null
  local rows="Array.from(document.querySelectorAll('#resources tr')).map(r => r.cells[0].textContent).join(' ') + ' '"
  local header="Array.from(document.querySelectorAll('#resources thead th')).find(h => h.textContent === 'Embedded')"
  wait_for_value "document.querySelectorAll('#resources tbody tr').length" 8 100 || return
  wait_for_value "$rows" "URL $(cut -f1 "$work/arrays.txt" | tr '\n' ' ')8 resources " 10 || true
  page_eval "$header.click(); 'clicked'" >/dev/null
  wait_for_value "$rows" "URL ${by_size}8 resources " 10 || true
  page_eval "$header.click(); 'clicked'" >/dev/null
  wait_for_value "$rows" "URL $(printf '%s\n' $by_size | tac | tr '\n' ' ')8 resources " 10 || true
  page_eval "document.querySelector('#resources thead th').click(); 'clicked'" >/dev/null
  wait_for_value "$rows" "URL $(cut -f1 "$work/arrays.txt" | LC_ALL=C sort | tr '\n' ' ')8 resources " 10 || true

  # An edit of the style sheet alone takes effect in the open page without a
  # reload: a value typed into a field stays, the computed style changes. An
  # edit of the page itself reloads it.
  page_eval "location.href = '$base/network.html'" >/dev/null
  local field="document.querySelector('input[name=hostname]')"
  wait_for_value "$field ? 'there' : 'not yet'" there 100 || return
  page_eval "$field.value = 'typed-name'; window.kept = 'kept'; 'typed'" >/dev/null
  wait_for_value "getComputedStyle(document.body).letterSpacing" normal 10 || true
  echo 'body { letter-spacing: 3px; }' >>"$work/site/style.css"
  wait_for_value "getComputedStyle(document.body).letterSpacing" 3px 100 || true
  wait_for_value "$field.value + ' ' + window.kept" "typed-name kept" 10 || true
  edit "$work/site/network.html" 'name="hostname"' 'name="hostname" title="edited"'
  wait_for_value "String(window.kept) + ' ' + ($field ? $field.title : '')" "undefined edited" 100 || true
  stop_chromium
  stop_server
  browse_fragments
}

# A page that fetches a fragment and runs its scripts: the fragment comes
# without the reload script, and a second copy of the script in the page
# (as a fragment from a client that says nothing of its fetch would bring)
# does nothing; each of five stylesheet edits leaves one link.
browse_fragments() {
  mkdir -p "$work/frag" "$work/frag-tmp"
  printf '<!DOCTYPE html>\n<html><head><link rel="stylesheet" href="site.css"></head><body>\n<div id="part"></div>\n<script>fetch("part.html").then(function(r){return r.text()}).then(function(t){window.fragmentText=t;var d=document.getElementById("part");d.innerHTML=t;d.querySelectorAll("script").forEach(function(o){var s=document.createElement("script");s.textContent=o.textContent;o.replaceWith(s)})})</script>\n</body></html>\n' >"$work/frag/index.html"
  printf '<p id="in-part">part</p><script>window.partRuns=(window.partRuns||0)+1</script>\n' >"$work/frag/part.html"
  printf 'body { color: black }\n' >"$work/frag/site.css"
  TMPDIR="$work/frag-tmp" start_server_with --reload "$work/frag"
  start_chromium "$base/index.html"
  wait_for_value "String(window.partRuns)" 1 200 || return
  wait_for_value "String(window.fragmentText.indexOf('/_pagestow/events'))" -1 10 || true
  page_eval "window.sources=0;var E=EventSource;window.EventSource=function(u){window.sources++;return new E(u)};var s=document.createElement('script');s.textContent=Array.from(document.scripts).find(function(x){return x.textContent.indexOf('/_pagestow/events')>=0}).textContent;document.body.appendChild(s);'again'" >/dev/null
  local links="document.querySelectorAll('link[rel=stylesheet]').length" round started
  for round in $(seq 5); do
    started=$(date +%s%N)
    echo "body { letter-spacing: ${round}px }" >>"$work/frag/site.css"
    wait_for_value "getComputedStyle(document.body).letterSpacing" "${round}px" 100 || break
    wait_for_value "$links" 1 50 || break
    echo "stylesheet edit $round: shown, one link, after $((($(date +%s%N) - started) / 1000000)) ms"
  done
  wait_for_value "String(window.partRuns) + ' ' + performance.getEntriesByType('navigation')[0].type" "1 navigate" 10 || true
  wait_for_value "String(window.sources)" 0 10 || true
}

"test_$mode"
server_state=
if [ -n "$server_pid" ] && ! kill -0 "$server_pid" 2>/dev/null; then
  wait "$server_pid" && server_state=" (ended with status 0)" || server_state=" (ended with status $?)"
  server_pid=
fi
finish_test "$mode" "$server_state"
