#!/usr/bin/env bash
# content_test.sh directives|rules|names SERVE
#
# pagestow-serve given what a page or a user names:
#   directives  pages where a character whose last byte is 0x80 comes before
#               '(' (an include directive the run drops, naming the folder
#               itself): --check gives the warning and exit 1; a running
#               pagestow-serve DIR finds it, shows it in the overview, serves
#               on after each edit, and leaves nothing in TMPDIR when stopped.
#   rules       --rules naming a FIFO, a link to /dev/zero and a folder: refused
#               with the reason, at once; a rules file replaced by a FIFO while
#               serving: the failure page with the reason, answered at once,
#               and the stop still ends the server.
#   names       escape codes in names reach the log escaped: a link left out
#               of a folder, and a resource run again after an edit.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 directives|rules|names SERVE" >&2
  exit 2
fi
mode=$1 serve=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../server_test_lib.sh
. "$here/../server_test_lib.sh"
make_work serve-content
cleanup() {
  stop_server
  remove_work
}
trap cleanup EXIT
export TMPDIR=$work/tmp
mkdir "$TMPDIR" "$work/site"
cd "$work"

start_serving() {
  start_server "$work/serve.log" 's|^serving [0-9]* resources\? on http://127\.0\.0\.1:\([0-9][0-9]*\)/.*$|\1|p' \
    pagestow-serve "$serve" --port 0 "$@"
}

# Fails unless the temporary directory is empty.
nothing_left() {
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$1: left in TMPDIR: $(ls -A "$TMPDIR")"
}

# Pages with an incomplete directive, one a line (printf escapes).
pages='<p>Prices (\xe2\x82\xac(incl. VAT))</p>
<p>\xe4\xb8\x80(</p>
<p>\xc3\x80(note)</p>
\xe2\x82\xac()
\xe2\x82\xac(q:x)'

case $mode in
  directives)
    while IFS= read -r page; do
      # shellcheck disable=SC2059
      printf "$page\n" >site/index.html
      status=0
      "$serve" --check site >check.out 2>&1 || status=$?
      [ "$status" = 1 ] || fail "--check on '$page': exit $status, expected 1: $(cat check.out)"
      tail -n 1 check.out | grep -qx '1 resource, 1 warning' || fail "--check on '$page': $(cat check.out)"
      nothing_left "--check on '$page'"
    done <<<"$pages"

    printf '<p>Hello</p>\n' >site/index.html
    start_serving site
    expect_page /index.html 200 Hello
    while IFS= read -r page; do
      # shellcheck disable=SC2059
      printf "$page\n" >site/index.html
      # The warnings are found when the overview asks, and again at idle.
      expect_page /_pagestow/ 200 "1 warning"
      sleep 1.5
      kill -0 "$server_pid" 2>/dev/null || { cat serve.log; fail "the server ended after '$page'"; exit 1; }
      # Some of the pages embed no byte at all.
      got=$(fetch /index.html "$work/page") || fail "/index.html after '$page': curl failed"
      [ "$got" = 200 ] || fail "/index.html after '$page': status $got"
    done <<<"$pages"
    signal_server TERM
    [ "$ended" = 143 ] || fail "SIGTERM: exit $ended, expected 143"
    nothing_left "pagestow-serve site"
    ;;
  rules)
    printf '<p>Hello</p>\n' >site/index.html
    mkfifo fifo
    ln -s /dev/zero zero
    mkdir folder
    for rules in fifo zero folder; do
      status=0
      timeout 20 "$serve" --check --rules "$rules" site >rules.out 2>&1 || status=$?
      [ "$status" = 2 ] || fail "--rules $rules: exit $status, expected 2: $(cat rules.out)"
      grep -q "cannot read the rules $rules: it is a" rules.out || fail "--rules $rules: $(cat rules.out)"
    done

    printf '*.html page_servlet\n' >rules.txt
    start_serving --reload --rules rules.txt site
    expect_page /index.html 200 Hello
    rm rules.txt
    mkfifo rules.txt
    # The next look at the folder reads the rules: a failure, never a wait.
    expect_page /index.html 500 "it is a FIFO (a named pipe), not a file" --max-time 10
    expect_page /_pagestow/ 200 "FIFO" --max-time 10
    signal_server TERM
    [ "$ended" = 143 ] || fail "SIGTERM: exit $ended, expected 143"
    nothing_left "pagestow-serve --rules"
    ;;
  names)
    esc=$(printf '\033')
    printf '<p>Hello</p>\n' >site/index.html
    ln -s / "site/out${esc}[2J"
    start_serving site
    grep -qxF "pagestow-serve: site/out%1B[2J left out: a symbolic link to /, which leads outside the folder" serve.log ||
      fail "the link left out: $(cat -v serve.log)"
    stop_server
    rm "site/out${esc}[2J"
    page="page${esc}[31m.html"
    printf '<p>Hello</p>\n' >"site/$page"
    start_serving --reload -- -d site index.html,page_servlet "$page,page_servlet"
    printf '<p>Edited</p>\n' >"site/$page"
    for _ in $(seq 100); do grep -q '^pagestow ran again' serve.log && break; sleep 0.1; done
    grep -q "^pagestow ran again: 1 of 2 resources (page%1B\\[31m.html), " serve.log ||
      fail "the run again: $(cat -v serve.log)"
    ! grep -q "$esc" serve.log || fail "an escape code in the log: $(cat -v serve.log)"
    ;;
  *)
    echo "usage: $0 directives|rules|names SERVE" >&2
    exit 2
    ;;
esac

[ "$failures" = 0 ] || exit 1
echo "content_test $mode: passed"
