# Shell functions of the tests that start a server on a port of the system's
# choosing and talk to it with curl (tests/server/preview, tests/server/serve). Sourced.

# The example site's arguments, as examples/preview stows it.
example_site_args=(index.html network.html,page_servlet,FLAG_AUTH "style.css,file_servlet,FLAG_CACHE|GZIP"
  "app.js,file_servlet,FLAG_CACHE|GZIP" "logo.svg,file_servlet,FLAG_CACHE|GZIP"
  icon.png,file_servlet,FLAG_CACHE events.xml,data_servlet events.xsl,file_servlet,FLAG_CACHE)

# The test's own directory: make_work NAME sets work to a fresh directory in
# the caller's TMPDIR; remove_work removes that one directory, and only the one
# this script made (never a path it was given or computed).
made_work=
make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || { echo "cannot make a scratch directory" >&2; exit 1; }
  made_work=$work
}
remove_work() {
  if [ -n "$made_work" ] && [ -d "$made_work" ] && [ ! -L "$made_work" ]; then rm -rf -- "$made_work"; fi
  made_work=
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

server_pid=

# Ends the server started by start_server (TERM, then KILL after 5 s).
stop_server() {
  [ -n "$server_pid" ] || return 0
  kill "$server_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

# Sends signal $1 (INT, TERM, ...) to the server, waits at most 10 s for it
# to end and sets $ended to its exit status.
signal_server() {
  ended=0
  kill "-$1" "$server_pid"
  for _ in $(seq 100); do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$server_pid" || ended=$?
  server_pid=
}

# start_server LOG SED WHAT COMMAND...: runs COMMAND in the background with its
# output in LOG, waits at most 10 s for the sed expression SED to print the port
# from LOG, and sets $server_pid and $base. WHAT names the server in failures.
start_server() {
  local log=$1 find_port=$2 what=$3 port=
  shift 3
  # Emptied here: the redirection below happens in the child, maybe after the
  # first look at the log, which must not find the port of an earlier run.
  : >"$log"
  "$@" >>"$log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    port=$(sed -n "$find_port" "$log")
    [ -n "$port" ] && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
      cat "$log"
      echo "FAIL: $what ended before it listened"
      exit 1
    fi
    sleep 0.1
  done
  if [ -z "$port" ]; then
    cat "$log"
    echo "FAIL: $what did not listen within 10 s"
    exit 1
  fi
  base="http://127.0.0.1:$port"
}

# Fetches $base$1 into $2.body and $2.head; prints the status. More curl
# options may follow.
fetch() {
  local path=$1 out=$2
  shift 2
  curl -sS --max-time 20 --noproxy '*' -o "$out.body" -D "$out.head" -w '%{http_code}' "$@" "$base$path"
}

# Replaces text $2 by $3 in file $1, keeping everything else.
edit() {
  from=$2 to=$3 perl -0pi -e 's/\Q$ENV{from}\E/$ENV{to}/g' "$1"
}

# Fails unless the files are equal.
same_bytes() {
  cmp -s "$2" "$3" && return 0
  fail "$1: $(stat -c %s "$3") bytes, expected $(stat -c %s "$2"): $(cmp "$2" "$3" 2>&1 | head -n 1)"
}

# Fails unless fetching $1 gives status $2 and a body (in $work/page.body)
# that holds the text $3. More curl options may follow.
expect_page() {
  local path=$1 status=$2 text=$3 got
  shift 3
  got=$(fetch "$path" "$work/page" "$@") || { fail "$path: curl failed"; return; }
  [ "$got" = "$status" ] || fail "$path: status $got, expected $status"
  grep -qF -- "$text" "$work/page.body" || fail "$path: '$text' not in the body: $(head -c 600 "$work/page.body")"
}

# The value of header $2 in the header file $1 (empty when absent).
header() {
  tr -d '\r' <"$1" | sed -n "s/^$2: *//Ip" | head -n 1
}

# The part of file $1 from byte $2 to byte $3, into file $4.
part_of() {
  tail -c +$(($2 + 1)) "$1" | head -c $(($3 - $2 + 1)) >"$4"
}

# check_range PATH FILE RANGE STATUS [FIRST LAST]: fetching PATH with the
# header "Range: RANGE" gives STATUS and exactly the bytes it should: FIRST to
# LAST of FILE with their Content-Range (206), nothing but the size (416) or
# the whole of FILE (200).
check_range() {
  local path=$1 file=$2 range=$3 status=$4 first=${5:-} last=${6:-} size got what
  size=$(stat -c %s "$file")
  what="$path Range: $range"
  got=$(fetch "$path" "$work/range" -H "Range: $range") || { fail "$what: curl failed"; return; }
  [ "$got" = "$status" ] || { fail "$what: status $got, expected $status"; return; }
  case $status in
    206)
      part_of "$file" "$first" "$last" "$work/range.expected"
      [ "$(header "$work/range.head" Content-Range)" = "bytes $first-$last/$size" ] ||
        fail "$what: Content-Range '$(header "$work/range.head" Content-Range)', expected 'bytes $first-$last/$size'"
      ;;
    416)
      : >"$work/range.expected"
      [ "$(header "$work/range.head" Content-Range)" = "bytes */$size" ] ||
        fail "$what: Content-Range '$(header "$work/range.head" Content-Range)', expected 'bytes */$size'"
      ;;
    *)
      cp "$file" "$work/range.expected"
      [ -z "$(header "$work/range.head" Content-Range)" ] || fail "$what: Content-Range on the whole body"
      ;;
  esac
  [ "$(header "$work/range.head" Content-Length)" = "$(stat -c %s "$work/range.expected")" ] ||
    fail "$what: Content-Length '$(header "$work/range.head" Content-Length)', expected $(stat -c %s "$work/range.expected")"
  cmp -s "$work/range.expected" "$work/range.body" ||
    fail "$what: $(stat -c %s "$work/range.body") bytes, not the $(stat -c %s "$work/range.expected") expected"
}

# check_ranges PATH FILE: a table of Range headers against the resource at PATH,
# whose bytes are those of FILE (at least 2 of them), then 150 random ranges on
# one connection, each body compared with its part of FILE.
check_ranges() {
  local path=$1 file=$2 size
  size=$(stat -c %s "$file")
  local end=$((size - 1)) range status first last
  while read -r range status first last; do
    [ -n "$range" ] || continue
    check_range "$path" "$file" "$range" "$status" "$first" "$last"
  done <<ROWS
bytes=0-0 206 0 0
bytes=0-1 206 0 1
bytes=$end-$end 206 $end $end
bytes=1- 206 1 $end
bytes=$end- 206 $end $end
bytes=0-$((size + 65535)) 206 0 $end
bytes=1-18446744073709551615 206 1 $end
bytes=1-999999999999999999999999 206 1 $end
bytes=-1 206 $end $end
bytes=-$size 206 0 $end
bytes=-$((size + 1000)) 206 0 $end
bytes=-99999999999999999999999 206 0 $end
bytes=$size- 416
bytes=$size-$size 416
bytes=99999- 416
bytes=18446744073709551616-18446744073709551617 416
bytes=-0 416
bytes=0-1,3-4 200
bytes=0-0,-1 200
bytes=5-2 200
bytes=1-0 200
bytes= 200
bytes=- 200
bytes=1 200
bytes=a-b 200
bytes=-1-2 200
items=0-1 200
0-1 200
ROWS
  # An If-Range that no validator matches: the whole body.
  fetch "$path" "$work/range" -H "Range: bytes=0-0" -H 'If-Range: "x"' >/dev/null || fail "$path: If-Range: curl failed"
  cmp -s "$file" "$work/range.body" || fail "$path: Range with If-Range: not the whole body"

  # Random ranges, one transfer each on one connection.
  local args=() k expected=() a b
  for k in $(seq 150); do
    a=$((RANDOM % (size + 8))) b=$((RANDOM % (size + 8)))
    [ "$a" -le "$b" ] || { local t=$a; a=$b b=$t; }
    [ $k -gt 1 ] && args+=(--next)
    args+=(-sS --max-time 20 --noproxy '*' -H "Range: bytes=$a-$b" -o "$work/random.$k" -w '%{http_code}\n' "$base$path")
    if [ "$a" -ge "$size" ]; then
      expected[k]="416 -"
    else
      expected[k]="206 $a $((b < size ? b : end))"
    fi
  done
  curl "${args[@]}" >"$work/random.status" || fail "$path: the random ranges: curl failed"
  k=0
  while read -r status; do
    k=$((k + 1))
    read -r want first last <<<"${expected[k]}"
    [ "$status" = "$want" ] || { fail "$path random range $k (${expected[k]}): status $status"; continue; }
    if [ "$status" = 206 ]; then
      part_of "$file" "$first" "$last" "$work/random.expected"
      cmp -s "$work/random.expected" "$work/random.$k" || fail "$path random range $first-$last: wrong bytes"
    else
      [ ! -s "$work/random.$k" ] || fail "$path random range $k: a body with 416"
    fi
  done <"$work/random.status"
  [ "$k" = 150 ] || fail "$path: $k answers to 150 random ranges"
}

# Stops the server and ends the test: with the failures and the end of the
# server's log (its name followed by $2, how the server ended), or with "all
# $1 checks passed".
finish_test() {
  stop_server
  if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s); server log${2:-}: ${server_log:-none}"
    [ -z "${server_log:-}" ] || tail -n 20 "$server_log"
    exit 1
  fi
  echo "all $1 checks passed"
}
