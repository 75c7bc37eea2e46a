#!/usr/bin/env bash
# Every shell block (fenced ```sh or ```bash) of README.md, doc/*.md and the
# Vite plugin's README, run as a user pastes it, in order (README.md first,
# tools/vite-plugin-pagestow/README.md last), in one scratch copy of the
# source tree; then every C/C++ source the block wrote with pagestow (a
# complete source on its own, a fragment inside a source that supplies the
# framework) compiled against examples/framework with the listing program and
# run: it must register at least one resource. A block that serves until
# Ctrl-C carries, just above it,
#   <!-- run by the doc commands test until <URL> answers, then stopped -->
# and is run in a process group of its own until the URL answers with a status
# below 400 (at most 120 s), then stopped with Ctrl-C's signal; one whose URL
# answers before it starts is not run (its port is taken). A block that must not run here carries
#   <!-- not run by the doc commands test: <reason> -->
# The test prints each block that it does not run with its reason. TMPDIR and
# HOME point into the scratch directory, and TMPDIR must be empty at the end.
#   doc_commands_test.sh <source tree> <g++> <scratch directory>
set -euo pipefail
source_tree=$(cd "$1" && pwd) cxx=$2 work=$3

cmake -DSCRATCH="$work" -P "$source_tree/tests/scratch.cmake"
work=$(cd "$work" && pwd)
copy=$work/tree
mkdir -p "$copy" "$work/tmp" "$work/home" "$work/blocks" "$work/compiled"
export TMPDIR=$work/tmp HOME=$work/home
# The builds the blocks start share the machine with the rest of the suite.
export JOBS=4 CMAKE_BUILD_PARALLEL_LEVEL=4

# The tree as a user has it, without build trees or version control.
(cd "$source_tree" && tar -c --exclude=./.git --exclude=./build --exclude='./build-*' .) |
  (cd "$copy" && tar -x)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Writes each shell block of a page to $work/blocks/<n>.sh and prints one line
# per block: <n> <page>:<line> run|skip <reason>|serve <URL>; a mark that is
# wrong gives 0 <page>:<line> stray|no-reason.
blocks() {
  awk -v out="$work/blocks" -v page="$1" -v first="$2" '
    function mark_reason(line) {
      sub(/^<!-- not run by the doc commands test:[ ]*/, "", line)
      sub(/[ ]*-->[ ]*$/, "", line)
      return line
    }
    function mark_url(line) {
      sub(/^<!-- run by the doc commands test until /, "", line)
      sub(/ answers, then stopped -->[ ]*$/, "", line)
      return line
    }
    BEGIN { n = first; inside = 0; other = 0; marked = 0 }
    inside && /^```[ ]*$/ { inside = 0; close(file); next }
    inside { print > file; next }
    other { if ($0 ~ /^```[ ]*$/) other = 0; next }
    /^```(sh|bash)[ ]*$/ {
      n++; inside = 1; file = out "/" n ".sh"; printf "" > file
      if (marked == 1) printf "%d %s:%d skip %s\n", n, page, NR, reason
      else if (marked == 2) printf "%d %s:%d serve %s\n", n, page, NR, reason
      else printf "%d %s:%d run\n", n, page, NR
      marked = 0; next
    }
    /^```/ { if (marked) printf "0 %s:%d stray\n", page, prev; marked = 0; other = 1; next }
    /^<!-- not run by the doc commands test:/ {
      if (marked) printf "0 %s:%d stray\n", page, prev
      reason = mark_reason($0); marked = 1; prev = NR
      if (reason == "") printf "0 %s:%d no-reason\n", page, NR
      next
    }
    /^<!-- run by the doc commands test until [^ ]+ answers, then stopped -->[ ]*$/ {
      if (marked) printf "0 %s:%d stray\n", page, prev
      reason = mark_url($0); marked = 2; prev = NR
      next
    }
    /^<!-- .*doc commands test/ { printf "0 %s:%d no-reason\n", page, NR; next }
    marked && !/^[ ]*$/ { printf "0 %s:%d stray\n", page, prev; marked = 0 }
    END { if (marked) printf "0 %s:%d stray\n", page, prev }
  ' "$copy/$1"
}

# The pages, README.md first, and their blocks in one list; the Vite plugin's
# README keeps its marks to the same rules.
: >"$work/blocks/list"
for page in README.md $(cd "$copy" && ls doc/*.md) tools/vite-plugin-pagestow/README.md; do
  first=$(awk '$1 > n { n = $1 } END { print n + 0 }' "$work/blocks/list")
  blocks "$page" "$first" >>"$work/blocks/list"
done

# Compiles a generated source with the listing program and runs it.
compile_generated() {
  local src=$1 name=${1#"$copy"/}
  local bin=$work/compiled/$(tr '/' '_' <<<"$name")
  local main=$src
  if [[ $(basename "$src") != *.cpp* ]]; then
    # A fragment: the including source supplies the framework and the names.
    main=$bin.wrapper.cpp
    printf '%s\n' '#include <platform.h>' '#include "common/interface/httpfile.h"' \
      '#include "servlets.h"' 'NAMESPACE_BEGIN' "#include \"$src\"" 'NAMESPACE_END' >"$main"
  fi
  if ! "$cxx" -std=c++17 -Wall -Wextra -Werror -I "$copy/examples/framework" \
      "$main" "$source_tree/tests/build/roundtrip/dump.cpp" -o "$bin" >"$bin.log" 2>&1; then
    fail "$name does not compile against examples/framework"; sed 's/^/  | /' "$bin.log"
    return
  fi
  if ! "$bin" >"$bin.listing" 2>&1 || [ ! -s "$bin.listing" ]; then
    fail "$name registers no resource"; sed 's/^/  | /' "$bin.listing"
    return
  fi
  echo "  compiled $name: $(wc -l <"$bin.listing") resources"
}

# Shell text as single commands: continuation lines joined, comments and
# repeated blanks dropped, one command a line.
commands() {
  sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$@" | sed -e 's/[[:space:]]#.*$//' -e 's/[[:space:]]\{1,\}/ /g' \
    -e 's/^ //' -e 's/ $//' | grep -v '^$' || true
}
while read -r n _; do
  [ "$n" = 0 ] || commands "$work/blocks/$n.sh"
done <"$work/blocks/list" >"$work/blocks/commands"

# A command that a block's output suggests on a line of its own ("  build/...")
# is one of the documented commands, so the two cannot drift apart.
suggested_commands_documented() {
  local where=$1 log=$2 command
  while IFS= read -r command; do
    grep -qxF -- "$command" "$work/blocks/commands" ||
      fail "$where prints a command that no shell block of the docs holds: $command"
  done < <(grep -A20 '^  build/' "$log" | commands | grep '^build/' || true)
}

# Any answer at all, and an answer with a status below 400.
answers() { curl -s -o /dev/null --max-time 5 "$1"; }
succeeds() { curl -sf -o /dev/null --max-time 5 "$1"; }

# Waits at most 10 s until kill -0 <target> fails.
gone() {
  for _ in $(seq 20); do
    kill -0 -- "$1" 2>/dev/null || return 0
    sleep 0.5
  done
  return 1
}

# Runs block <n> in a process group of its own until <URL> answers with
# success (below 400: a failed run of pagestow gives 500), then sends
# the group Ctrl-C's SIGINT, which must end the block within 10 s; what the
# block left in the background (which ignores SIGINT) then gets SIGTERM, as
# from `kill %1`, and SIGKILL 10 s later.
serve_block() {
  local n=$1 where=$2 url=$3 pid answered=no
  (cd "$copy" && exec setsid bash -e -o pipefail "$work/blocks/$n.sh") >"$work/blocks/$n.log" 2>&1 &
  pid=$!
  for _ in $(seq 240); do
    if succeeds "$url"; then answered=yes; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  kill -INT -- "-$pid" 2>/dev/null || true
  gone "$pid" || fail "$where: still running 10 s after SIGINT"
  kill -TERM -- "-$pid" 2>/dev/null || true
  if ! gone "-$pid"; then
    kill -KILL -- "-$pid" 2>/dev/null || true
    fail "$where: its background commands still run 10 s after SIGTERM"
  fi
  wait "$pid" 2>/dev/null || true
  if [ "$answered" = no ] && grep -q 'cannot listen on .* port' "$work/blocks/$n.log"; then
    # Taken after the check above: another run of these commands on this machine.
    echo "  not run to the end: its port was taken meanwhile"
    return 1
  fi
  if [ "$answered" = no ]; then
    fail "$where: $url never answered with success"; sed 's/^/  | /' "$work/blocks/$n.log"
    return 1
  fi
  echo "  $url answered"
}

ran=0
while read -r n where what reason; do
  case "$what" in
    stray) fail "$where: a doc commands test mark that no shell block follows"; continue ;;
    no-reason) fail "$where: a doc commands test mark without a reason or a URL"; continue ;;
    skip) echo "not run: $where: $reason"; continue ;;
    serve)
      if ! command -v curl >/dev/null; then
        echo "not run: $where: no curl to ask $reason"
        continue
      fi
      if answers "$reason"; then
        echo "not run: $where: something else answers at $reason already"
        continue
      fi ;;
  esac
  echo "running $where:"
  sed 's/^/  $ /' "$work/blocks/$n.sh"
  touch "$work/blocks/$n.stamp"
  # A file written in the same clock tick as the stamp would not be newer.
  sleep 1
  if [ "$what" = serve ]; then
    serve_block "$n" "$where" "$reason" || continue
  else
    status=0
    (cd "$copy" && timeout -k 10 300 bash -e -o pipefail "$work/blocks/$n.sh") >"$work/blocks/$n.log" 2>&1 ||
      status=$?
    if [ "$status" = 124 ]; then
      fail "$where: still running after 300 s (a block that serves until Ctrl-C needs the mark \"run by the doc commands test until <URL> answers, then stopped\")"
    elif [ "$status" != 0 ]; then
      fail "$where: the block failed (exit status $status)"
    fi
    if [ "$status" != 0 ]; then
      sed 's/^/  | /' "$work/blocks/$n.log"
      continue
    fi
  fi
  ran=$((ran + 1))
  suggested_commands_documented "$where" "$work/blocks/$n.log"
  while IFS= read -r -d '' src; do
    grep -q 'static class httpfile' "$src" && compile_generated "$src"
  done < <(find "$copy" -type f -newer "$work/blocks/$n.stamp" \( -name '*.c' -o -name '*.cpp' \) \
             -not -path '*/CMakeFiles/*' -print0 | sort -z)
done <"$work/blocks/list"

[ "$ran" -gt 0 ] || fail "no shell block ran"
left=$(ls -A "$TMPDIR")
[ -z "$left" ] || fail "left in TMPDIR: $left"
echo "doc_commands: $ran blocks run, $failures failed"
[ "$failures" = 0 ]
