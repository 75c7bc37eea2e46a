#!/usr/bin/env bash
# incremental_test.sh random|idle|burst SERVE PAGESTOW ARTEFACT_DIR
#
# pagestow-serve brings its site up to date by running pagestow on the
# resources that read a changed file alone; what it serves must be what a whole
# run gives.
#   random  a site of $count resources (pages with include directives into
#           sections, pages with metadata comments, GZIP texts, stylesheets and
#           scripts, binary files; -k, -r, -p, -s, a framed output) and a fixed
#           sequence of 70 random edits: page text, sections, the text around
#           them, a directive moved to another section or include file (one
#           that starts or stops being used), metadata comments and their
#           flags, GZIP texts, binary bytes of the same size, a run that fails
#           and its fix, several files at once, a file written again the same.
#           After every step every resource (status, headers, bytes) and the
#           overview equal those of a second server started afresh, whose
#           first run is a whole run; some steps ran on a few resources only,
#           and the check at idle (given a quiet second now and then) never
#           found a difference.
#   idle    a stand-in pagestow that writes other bytes when run on some of
#           the resources only: after an edit the server serves them, then at
#           idle its whole run differs, it says where, and serves the whole
#           run's bytes.
#   burst   with --reload, ten files written at once: the system's notice of
#           the change, one whole run (more than half changed) and one event.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 random|idle|burst SERVE PAGESTOW ARTEFACT_DIR" >&2
  exit 2
fi
mode=$1 serve=$2 pagestow=$3 artefacts=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$artefacts"
# shellcheck source=../server_test_lib.sh
. "$here/../server_test_lib.sh"
make_work incremental-test
export TMPDIR=$work

reference_pid=
cleanup() {
  stop_server
  if [ -n "$reference_pid" ]; then
    kill "$reference_pid" 2>/dev/null || true
    wait "$reference_pid" 2>/dev/null || true
  fi
  remove_work
}
trap cleanup EXIT

# Starts pagestow-serve with the given arguments; sets $base, $server_pid and
# $server_log.
start_serve() {
  server_log=$1
  shift
  start_server "$server_log" 's|^serving [0-9]* resources\? on http://127\.0\.0\.1:\([0-9][0-9]*\)/.*$|\1|p' \
    pagestow-serve "$serve" --port 0 "$@"
}

# The site: $work/site and its arguments in site_args, its request paths in urls.
make_site() {
  local site=$work/site k
  mkdir -p "$site/sub" "$site/css" "$site/js" "$site/img"
  printf '<!-- head\n<meta charset="utf-8">\n<title>Hub</title>\n-->\n<!-- nav\n<nav><a href="a">A</a></nav>\n-->\n' \
    >"$site/parts.html"
  printf '<!-- foot\n<footer>v1</footer>\n-->\nsome text between\n<!-- side\n<aside>side</aside>\n-->\n' \
    >"$site/more.html"
  printf '<!-- extra\n<p>extra part</p>\n-->\n' >"$site/extra.html"
  site_args=(-o web.cpp -i servlets.h -k -r /ui -p w_ -d "$site")
  urls=()
  for k in 0 1 2 3 4; do
    printf '<!-- servlet meta_servlet flags FLAG_M%s -->\n<html><body>\n<p>meta %s</p>\n</body></html>\n' \
      "$([ "$k" -lt 2 ] && echo '|GZIP')" "$k" >"$site/m$k.html"
    site_args+=("m$k.html")
    urls+=("/ui/m$k.html")
  done
  site_args+=(-s page_servlet,FLAG_PAGE)
  for k in $(seq -w 0 29); do
    {
      printf '<html>\n  \xe2\x82\xac(g:parts.html:%s)\n<body>\n' "$([ $((10#$k % 2)) = 0 ] && echo head || echo nav)"
      printf '    <p>page %s</p>\n  \xe2\x82\xac(g:more.html:%s)\n</body>\n</html>\n' "$k" \
        "$([ $((10#$k % 3)) = 0 ] && echo side || echo foot)"
    } >"$site/p$k.html"
    site_args+=("p$k.html")
    urls+=("/ui/p$k.html")
  done
  site_args+=(-s file_servlet)
  for k in $(seq -w 0 59); do
    perl -e 'srand($ARGV[0]); print join(" ", map { int rand 1000 } 1 .. 400 + rand 800), "\n"' "$((10#$k))" \
      >"$site/sub/t$k.txt"
    site_args+=("sub/t$k.txt,file_servlet,GZIP")
    urls+=("/ui/sub/t$k.txt")
  done
  for k in a b c d; do
    printf '.%s { color: #%s; }\n' "$k" "$k$k$k" >"$site/css/$k.css"
    site_args+=("css/$k.css,file_servlet,FLAG_CACHE|GZIP")
    urls+=("/ui/css/$k.css")
  done
  perl -e 'print "function f$_() { return $_; }\n" for 1 .. 8000' >"$site/js/app.js"
  printf 'var small = 1;\n' >"$site/js/small.js"
  site_args+=("js/app.js,file_servlet,GZIP" js/small.js)
  urls+=(/ui/js/app.js /ui/js/small.js)
  for k in 0 1 2 3 4 5; do
    head -c $((300 + k * 100)) /dev/urandom >"$site/img/b$k.png"
    site_args+=("img/b$k.png,file_servlet,FLAG_CACHE")
    urls+=("/ui/img/b$k.png")
  done
  # Two names, one URL: the first one is served.
  site_args+=("css/a.css,file_servlet")
}

# The overview and every path in urls from $1 into a fresh folder of the test's
# own, which $fetched names: status and headers (without the date) in
# $fetched/answers, bodies in $fetched/<number>.
fetched=
fetch_all() {
  local from=$1 dir k=0 u
  dir=$(mktemp -d "$work/answers.XXXXXX")
  fetched=$dir
  curl -sS --noproxy '*' --max-time 30 -o "$dir/overview" "$from/_pagestow/" || fail "curl from $from failed"
  {
    for u in "${urls[@]}"; do
      echo "url = \"$from$u\""
      echo "output = \"$dir/$k\""
      k=$((k + 1))
    done
  } >"$dir/config"
  curl -sS --noproxy '*' --max-time 30 -K "$dir/config" -D "$dir/headers" -w '%{http_code} %{url_effective}\n' \
    >"$dir/status" || fail "curl from $from failed"
  tr -d '\r' <"$dir/headers" | grep -iv '^date:' >"$dir/answers"
  cat "$dir/status" >>"$dir/answers"
}

# The random edits, each from a seed of its own.
edit_at_random() {
  local site=$work/site k=$((RANDOM % 30)) what=$((RANDOM % 13))
  local page
  page=$site/p$(printf %02d "$k").html
  if [ -n "$broken" ]; then
    # The fix of the failed run.
    edit "$broken" '(x:' '(g:'
    step_name="the failure fixed"
    broken=
    return
  fi
  case $what in
    0) edit "$page" "<p>page" "<p>edited page"; step_name="page text" ;;
    1) edit "$site/parts.html" "<title>" "<title>$RANDOM "; step_name="a section of an include file" ;;
    2) edit "$site/more.html" "some text" "some $RANDOM text"; step_name="text outside the sections" ;;
    3)
      if grep -q 'more.html:side' "$page"; then
        edit "$page" 'more.html:side' 'extra.html:extra'
      elif grep -q 'extra.html:extra' "$page"; then
        edit "$page" 'extra.html:extra' 'more.html:foot'
      else
        edit "$page" 'more.html:foot' 'more.html:side'
      fi
      step_name="a directive moved"
      ;;
    4)
      k=$((RANDOM % 5))
      if grep -q 'GZIP' "$site/m$k.html"; then
        edit "$site/m$k.html" '|GZIP' ''
      else
        edit "$site/m$k.html" 'FLAG_M' 'FLAG_M|GZIP'
      fi
      step_name="GZIP in a metadata comment"
      ;;
    5) edit "$site/m$((RANDOM % 5)).html" "meta_servlet" "meta${RANDOM}_servlet"; step_name="a metadata servlet" ;;
    6) echo "$RANDOM" >>"$site/sub/t$(printf %02d $((RANDOM % 60))).txt"; step_name="a GZIP text" ;;
    7)
      k=$((RANDOM % 6))
      head -c "$(stat -c %s "$site/img/b$k.png")" /dev/urandom >"$site/img/b$k.png.new"
      mv "$site/img/b$k.png.new" "$site/img/b$k.png"
      step_name="binary bytes of the same size"
      ;;
    8)
      edit "$page" '(g:' '(x:'
      broken=$page
      step_name="a failing directive"
      ;;
    9) echo ".z$RANDOM { margin: 0; }" >>"$site/css/$(printf '%s' abcd | cut -c $((RANDOM % 4 + 1))).css"; step_name="a stylesheet" ;;
    10)
      edit "$page" "<p>" "<p>$RANDOM "
      echo "$RANDOM" >>"$site/sub/t0$((RANDOM % 10)).txt"
      edit "$site/extra.html" "extra part" "extra $RANDOM part"
      step_name="three files at once"
      ;;
    11) cp "$page" "$page.copy" && cat "$page.copy" >"$page" && rm "$page.copy"; step_name="a page written again the same" ;;
    12) echo "// $RANDOM" >>"$site/js/app.js"; step_name="the large script" ;;
  esac
}

test_random() {
  make_site
  start_serve "$artefacts/incremental-random.log" -- "${site_args[@]}"
  local incremental=$base incremental_pid=$server_pid incremental_log=$server_log step failed_steps=0 broken= step_name
  local count=$((${#urls[@]} + 1))
  RANDOM=2027
  for step in $(seq 70); do
    edit_at_random
    fetch_all "$incremental"
    local served=$fetched
    start_serve "$artefacts/incremental-reference.log" -- "${site_args[@]}"
    reference_pid=$server_pid
    fetch_all "$base"
    local whole=$fetched
    kill "$reference_pid"
    wait "$reference_pid" 2>/dev/null || true
    reference_pid=
    server_pid=$incremental_pid server_log=$incremental_log base=$incremental
    sed -i "s|$base|BASE|g" "$served/answers"
    sed -i "s|http://127.0.0.1:[0-9]*|BASE|" "$whole/answers"
    local differs=
    if ! cmp -s "$served/answers" "$whole/answers"; then
      differs="the status or headers: $(diff "$whole/answers" "$served/answers" | head -n 4 | tr "\n" " " || true)"
    fi
    for ((k = 0; k < ${#urls[@]}; k++)); do
      [ -n "$differs" ] && break
      cmp -s "$served/$k" "$whole/$k" || differs="the bytes of ${urls[k]}"
    done
    # While the run fails the overview shows the last good run, which a fresh server has not had.
    if [ -z "$differs" ] && [ -z "$broken" ] && ! cmp -s "$served/overview" "$whole/overview"; then
      differs="the overview"
    fi
    if [ -n "$differs" ]; then
      fail "step $step ($step_name): $differs differ from a whole run"
      failed_steps=$((failed_steps + 1))
      [ "$failed_steps" -lt 3 ] || break
    fi
    # Now and then a quiet second and more, for the check at idle to run.
    [ $((step % 20)) != 0 ] || sleep 1.6
  done
  grep -q "^pagestow ran again: [0-9]* of $count resources (" "$server_log" ||
    fail "no step ran pagestow on some resources only"
  grep -q "^pagestow ran again: $count resources, [0-9]* ms$" "$server_log" || fail "no step ran the whole site"
  if grep -q 'differs from a whole run' "$server_log"; then fail "the check at idle found a difference"; fi
}

test_idle() {
  mkdir "$work/site"
  printf 'Hello\n' >"$work/site/a.txt"
  printf 'World\n' >"$work/site/b.txt"
  # Run on a.txt alone, it writes its first byte one higher.
  cat >"$work/stand-in" <<EOF
#!/bin/sh
"$pagestow" "\$@" || exit \$?
for a; do [ "\$a" = b.txt ] && exit 0; done
for a; do [ "\$prev" = -o ] && out=\$a; prev=\$a; done
perl -0pi -e 's/(_content\\[\\] = \\{\\s*)(\\d+)/\$1 . (\$2 + 1)/e' "\$out"
EOF
  chmod +x "$work/stand-in"
  start_serve "$artefacts/incremental-idle.log" --pagestow "$work/stand-in" -- -d "$work/site" a.txt b.txt
  printf 'Hello\n' >"$work/site/expected"
  fetch /a.txt "$work/first" >/dev/null || fail "curl failed"
  same_bytes "/a.txt from the whole first run" "$work/site/expected" "$work/first.body"
  printf 'Jello\n' >"$work/site/a.txt"
  printf 'Kello\n' >"$work/site/expected"
  fetch /a.txt "$work/edited" >/dev/null || fail "curl failed"
  same_bytes "/a.txt from the run on it alone" "$work/site/expected" "$work/edited.body"
  printf 'Jello\n' >"$work/site/expected"
  local k
  for k in $(seq 50); do
    grep -q 'differs' "$server_log" && break
    sleep 0.1
  done
  grep -qx 'incremental run differs from a whole run at /a.txt; serving the whole run' "$server_log" ||
    fail "no line on the difference in the log"
  fetch /a.txt "$work/whole" >/dev/null || fail "curl failed"
  same_bytes "/a.txt after the check" "$work/site/expected" "$work/whole.body"
  [ "$(grep -c 'differs' "$server_log")" = 1 ] || fail "the difference was told more than once"
}

test_burst() {
  mkdir "$work/site"
  local k names=()
  for k in $(seq 0 9); do
    printf 'file %s\n' "$k" >"$work/site/f$k.txt"
    names+=("f$k.txt")
  done
  start_serve "$artefacts/incremental-burst.log" --reload -- -d "$work/site" "${names[@]}"
  curl -sN --noproxy '*' --max-time 20 "$base/_pagestow/events" >"$work/events" 2>/dev/null &
  local events_pid=$!
  for _ in $(seq 50); do grep -q '^data: ' "$work/events" && break; sleep 0.1; done
  # Ten files written at once, as a checkout writes them: one change.
  for k in $(seq 0 9); do printf 'edited %s\n' "$k" >"$work/site/f$k.txt"; done
  for _ in $(seq 50); do [ "$(grep -c '^data: ' "$work/events")" -ge 2 ] && break; sleep 0.1; done
  sleep 0.5
  kill "$events_pid" 2>/dev/null || true
  wait "$events_pid" 2>/dev/null || true
  [ "$(grep -c '^data: ' "$work/events")" = 2 ] ||
    fail "$(($(grep -c '^data: ' "$work/events") - 1)) events for one burst of writes, expected 1"
  [ "$(grep -c '^pagestow ran again' "$server_log")" = 1 ] ||
    fail "pagestow ran $(grep -c '^pagestow ran again' "$server_log") times for one burst of writes, expected once"
  grep -qx 'pagestow ran again: 10 resources, [0-9]* ms' "$server_log" ||
    fail "more than half of the resources changed: not one whole run"
  if grep -q 'looking at the files every' "$server_log"; then fail "no notice of changes from the system"; fi
  fetch /f9.txt "$work/last" >/dev/null || fail "curl failed"
  printf 'edited 9\n' >"$work/expected"
  same_bytes "/f9.txt after the burst" "$work/expected" "$work/last.body"
}

"test_$mode"
finish_test "$mode"
