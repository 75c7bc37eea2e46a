# Shell functions of the tests that start a server on a port of the system's
# choosing and talk to it with curl (tests/server/preview, tests/server/serve). Sourced.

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

# The value of header $2 in the header file $1 (empty when absent).
header() {
  tr -d '\r' <"$1" | sed -n "s/^$2: *//Ip" | head -n 1
}
