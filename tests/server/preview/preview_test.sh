#!/usr/bin/env bash
# preview_test.sh http|browser PREVIEW GENERATED_SOURCE SITE_DIR ARTEFACT_DIR
#
# Starts the preview server of the example site on a free loopback port and
# checks what a client gets from it:
#   http     every resource fetched with curl, with and without --compressed:
#            bytes, Content-Type and Content-Encoding; '/', 404, 405 and the
#            servlet and flags of every registration; Range headers (a table
#            and random ranges) against the arrays.
#   browser  the index page and the event log loaded in headless Chromium: the
#            included header and footer, the style sheet and script (both
#            sent gzip-compressed) applied, and a screenshot kept in
#            ARTEFACT_DIR. Exits 77 (skipped) when no Chromium is installed.
set -euo pipefail

if [ $# -ne 5 ] || { [ "$1" != http ] && [ "$1" != browser ]; }; then
  echo "usage: $0 http|browser PREVIEW GENERATED_SOURCE SITE_DIR ARTEFACT_DIR" >&2
  exit 2
fi
mode=$1 preview=$2 generated=$3 site=$4 artefacts=$5
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$artefacts"
# shellcheck source=../server_test_lib.sh
. "$here/../server_test_lib.sh"
make_work preview-test

cleanup() {
  stop_server
  remove_work
}
trap cleanup EXIT

# Starts the preview on a port of the system's choosing; sets $base.
start_preview() {
  preview_log="$artefacts/preview-$mode.log"
  start_server "$preview_log" 's|^listening on http://127\.0\.0\.1:\([0-9][0-9]*\)/$|\1|p' \
    "the preview" "$preview" --port 0
}

# Compares two files; on a difference shows both around its first byte.
same_bytes() {
  local what=$1 expected=$2 actual=$3
  cmp -s "$expected" "$actual" && return 0
  fail "$what: $(stat -c %s "$actual") bytes, expected $(stat -c %s "$expected")"
  # cmp counts from 1 ("differ: byte 5") or names the bytes both hold ("EOF on
  # x after byte 4"); either way the first difference is at offset 4.
  local at
  at=$(cmp "$expected" "$actual" 2>&1 | sed -n 's/.* differ: byte \([0-9]*\),.*/\1 - 1/p; s/.* after byte \([0-9]*\).*/\1/p')
  at=$((${at:-0}))
  local from=$((at > 16 ? at - 16 : 0))
  echo "  first difference at byte $at; expected (-) and actual (+) from byte $from:"
  od -An -c -j "$from" -N 48 "$expected" | sed 's/^/  - /'
  od -An -c -j "$from" -N 48 "$actual" | sed 's/^/  + /'
  return 1
}

# The site's resources: request path, source file, how it is embedded (page:
# expanded, metadata comment removed, whitespace compacted; gzip: compressed;
# file: as it is), Content-Type, servlet, flags.
resources="
/index.html    index.html    page  text/html        page_servlet  FLAG_CACHE
/network.html  network.html  page  text/html        page_servlet  FLAG_AUTH
/style.css     style.css     gzip  text/css         file_servlet  FLAG_CACHE|GZIP
/app.js        app.js        gzip  text/javascript  file_servlet  FLAG_CACHE|GZIP
/logo.svg      logo.svg      gzip  image/svg+xml    file_servlet  FLAG_CACHE|GZIP
/icon.png      icon.png      file  image/png        file_servlet  FLAG_CACHE
/events.xml    events.xml    page  application/xml  data_servlet  0
/events.xsl    events.xsl    page  text/xsl         file_servlet  FLAG_CACHE
"

test_http() {
  perl "$here/embedded_arrays.pl" "$generated" "$work" >"$work/arrays.txt"
  start_preview

  # Every registration of the generated source is one of the table's rows.
  local registered expected_paths
  registered=$(cut -f1 "$work/arrays.txt" | sed 's|^/*|/|' | sort)
  expected_paths=$(echo "$resources" | awk 'NF { print $1 }' | sort)
  [ "$registered" = "$expected_paths" ] ||
    fail "registered URLs differ from the site's resources:"$'\n'"$registered"$'\n'"expected:"$'\n'"$expected_paths"

  local path name kind type servlet flags array status listed
  while read -r path name kind type servlet flags; do
    [ -n "$path" ] || continue
    array=$(awk -F'\t' -v p="$path" '{ u = $1; sub(/^\/*/, "/", u) } u == p { print $4 }' "$work/arrays.txt")
    if [ -z "$array" ]; then
      fail "$path: not registered in $generated"
      continue
    fi

    # The bytes the source should be embedded as.
    case $kind in
      page) perl "$here/expected_page.pl" "$site" "$name" >"$work/expected" ;;
      gzip) gzip -dc <"$array" >"$work/expected" 2>/dev/null || fail "$path: the embedded bytes are not gzip data" ;;
      file) cp "$site/$name" "$work/expected" ;;
    esac
    case $kind in
      page) same_bytes "$path: embedded page" "$work/expected" "$array" || true ;;
      gzip) same_bytes "$path: embedded gzip data unpacked" "$site/$name" "$work/expected" || true ;;
      file) same_bytes "$path: embedded file" "$site/$name" "$array" || true ;;
    esac

    # What the preview lists for it: path, size, servlet, flags.
    listed=$(awk -v p="$path" '$1 == p && $3 == "bytes" { print $2, $4, $5 }' "$preview_log")
    [ "$listed" = "$(stat -c %s "$array") $servlet $flags" ] ||
      fail "$path: listed as '$listed', expected '$(stat -c %s "$array") $servlet $flags'"

    # Plain: the embedded bytes as they are.
    status=$(fetch "$path" "$work/plain") || { fail "$path: curl failed"; continue; }
    [ "$status" = 200 ] || fail "$path: status $status"
    [ "$(header "$work/plain.head" Content-Type)" = "$type" ] ||
      fail "$path: Content-Type '$(header "$work/plain.head" Content-Type)', expected '$type'"
    if [ "$kind" = gzip ]; then
      [ "$(header "$work/plain.head" Content-Encoding)" = gzip ] || fail "$path: no Content-Encoding: gzip"
    else
      [ -z "$(header "$work/plain.head" Content-Encoding)" ] ||
        fail "$path: Content-Encoding '$(header "$work/plain.head" Content-Encoding)' on an uncompressed resource"
    fi
    same_bytes "$path: body" "$array" "$work/plain.body" || true

    # With --compressed: the original bytes for a gzip resource, the same
    # bytes (not compressed by the server on its own) for the others.
    status=$(fetch "$path" "$work/packed" --compressed) || { fail "$path: curl --compressed failed"; continue; }
    [ "$status" = 200 ] || fail "$path: status $status with --compressed"
    if [ "$kind" = gzip ]; then
      same_bytes "$path: body with --compressed" "$site/$name" "$work/packed.body" || true
    else
      [ -z "$(header "$work/packed.head" Content-Encoding)" ] ||
        fail "$path: Content-Encoding '$(header "$work/packed.head" Content-Encoding)' with --compressed"
      same_bytes "$path: body with --compressed" "$work/expected" "$work/packed.body" || true
    fi
  done <<<"$resources"

  # '/' is the index page.
  status=$(fetch / "$work/root") || fail "/: curl failed"
  [ "$status" = 200 ] || fail "/: status $status"
  [ "$(header "$work/root.head" Content-Type)" = text/html ] || fail "/: Content-Type '$(header "$work/root.head" Content-Type)'"
  perl "$here/expected_page.pl" "$site" index.html >"$work/expected"
  same_bytes "/: body" "$work/expected" "$work/root.body" || true

  # Anything else is not found: paths are compared exactly.
  for path in /missing.html /INDEX.HTML /index.htm /style.css.gz /parts.html /sub/ /index.html/; do
    status=$(fetch "$path" "$work/missing") || { fail "$path: curl failed"; continue; }
    [ "$status" = 404 ] || fail "$path: status $status, expected 404"
  done

  # A form sent to the preview is refused: no servlet runs here.
  status=$(fetch /network.html "$work/post" --data hostname=x) || fail "POST: curl failed"
  [ "$status" = 405 ] || fail "POST /network.html: status $status, expected 405"
  [ "$(header "$work/post.head" Allow)" = "GET, HEAD" ] || fail "POST: Allow '$(header "$work/post.head" Allow)'"

  # Ranges: only bytes of the array, for a plain file, gzip data and a page.
  for path in /icon.png /app.js /index.html; do
    array=$(awk -F'\t' -v p="$path" '{ u = $1; sub(/^\/*/, "/", u) } u == p { print $4 }' "$work/arrays.txt")
    check_ranges "$path" "$array"
  done
}

# Runs headless Chromium with a fresh profile and the given arguments.
chromium_run() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  local flags=(--headless --disable-gpu --no-first-run --disable-background-networking
    --disable-component-update --disable-sync "--user-data-dir=$profile")
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  # Chromium keeps a directory of its own in TMPDIR: inside the profile, it goes with it.
  TMPDIR="$profile" timeout 60 "$chromium" "${flags[@]}" "$@" 2>>"$artefacts/chromium.log"
}

# Fails unless the text $2 occurs in the file $1 ($3 names what it shows).
expect_in() {
  grep -qF -- "$2" "$1" || fail "$3: '$2' not found in $(basename "$1")"
}
expect_not_in() {
  ! grep -qF -- "$2" "$1" || fail "$3: '$2' found in $(basename "$1")"
}

test_browser() {
  chromium=$(command -v chromium || command -v chromium-browser || true)
  if [ -z "$chromium" ]; then
    echo "chromium is not installed: the browser test is skipped"
    exit 77
  fi
  start_preview
  : >"$artefacts/chromium.log"

  # The header background the style sheet sets, as the browser reports colours.
  local hex rgb
  hex=$(sed -n 's/^ *--header-bg: *#\([0-9a-fA-F]\{6\}\);.*/\1/p' "$site/style.css")
  [ -n "$hex" ] || { echo "FAIL: no --header-bg colour in $site/style.css"; exit 1; }
  rgb="rgb($((16#${hex:0:2})), $((16#${hex:2:2})), $((16#${hex:4:2})))"

  # The status table shows the last three events of the log, newest first.
  local recent
  recent=$(sed -n 's|^ *<event time="\([^"]*\)" level="\([^"]*\)">\(.*\)</event>$|<tr><td>\1</td><td><span class="badge \2">\2</span></td><td>\3</td></tr>|p' \
    "$site/events.xml" | tail -n 3 | tac | tr -d '\n')

  local dom="$artefacts/index.dom.html"
  chromium_run --virtual-time-budget=10000 --dump-dom "$base/" >"$dom" ||
    fail "chromium --dump-dom ended with status $?"
  expect_in "$dom" '<header class="top">' "included header"
  expect_in "$dom" '<span>Sensor hub</span>' "included header"
  expect_in "$dom" '<footer class="bottom">' "included footer"
  expect_in "$dom" '<span>SH-200 sensor hub · firmware 2.3.1</span>' "included footer"
  expect_in "$dom" "<dd id=\"ui-check\" data-header-background=\"$rgb\">style sheet and script loaded</dd>" \
    "style sheet applied"
  expect_in "$dom" '<a href="index.html" aria-current="page">Status</a>' "script run"
  expect_in "$dom" "<tbody id=\"recent\">$recent</tbody>" "events read from events.xml"
  expect_not_in "$dom" 'servlet page_servlet' "metadata comment"
  expect_not_in "$dom" '€(' "include directive"

  # The event log: XML turned into a page by its XSL style sheet, which
  # includes the same header and footer.
  local events="$artefacts/events.dom.html" count
  chromium_run --virtual-time-budget=10000 --dump-dom "$base/events.xml" >"$events" ||
    fail "chromium --dump-dom of events.xml ended with status $?"
  if grep -qF '<h1>Events of hub-kitchen</h1>' "$events"; then
    expect_in "$events" '<header class="top">' "event log header"
    expect_in "$events" '<span>SH-200 sensor hub · firmware 2.3.1</span>' "event log footer"
    count=$(grep -o '<span class="badge [a-z]*">' "$events" | wc -l)
    [ "$count" = "$(grep -c '<event ' "$site/events.xml")" ] || fail "event log: $count rows"
  elif grep -qF '<events device=' "$events"; then
    echo "NOTE: this Chromium shows XML without applying its XSL style sheet; the event log page is not checked"
  else
    fail "event log: neither the transformed page nor the XML in $(basename "$events")"
  fi

  # A screenshot of the index page, kept with the test's other artefacts.
  local shot="$artefacts/preview-index.png"
  rm -f "$shot"
  chromium_run --virtual-time-budget=10000 --hide-scrollbars --window-size=1000,760 \
    "--screenshot=$shot" "$base/" >/dev/null || fail "chromium --screenshot ended with status $?"
  if [ -s "$shot" ]; then
    [ "$(od -An -tx1 -N 8 "$shot" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$shot is not a PNG image"
    [ "$(od -An -tu1 -j 16 -N 8 "$shot" | tr -s ' ' | sed 's/^ //')" = "0 0 3 232 0 0 2 248" ] ||
      fail "$shot is not 1000 x 760 pixels"
  else
    fail "no screenshot written"
  fi
  echo "screenshot: $shot"
}

"test_$mode"
stop_server
if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s); preview log: $preview_log"
  exit 1
fi
echo "all $mode checks passed"
