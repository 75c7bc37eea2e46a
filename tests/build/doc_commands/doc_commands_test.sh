#!/usr/bin/env bash
# Every shell block (fenced ```sh or ```bash) of README.md and doc/*.md, run as
# a user pastes it, in order (README.md first), in one scratch copy of the
# source tree; then every C/C++ source the block wrote with pagestow (a
# complete source on its own, a fragment inside a source that supplies the
# framework) compiled against examples/framework with the listing program and
# run: it must register at least one resource. A block that must not run here
# carries the line
#   <!-- not run by the doc commands test: <reason> -->
# just above it; the test prints it with its reason. TMPDIR and HOME point into
# the scratch directory, and TMPDIR must be empty again at the end.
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
# per block: <n> <page>:<line> run|skip [reason].
blocks() {
  awk -v out="$work/blocks" -v page="$1" -v first="$2" '
    function mark_reason(line) {
      sub(/^<!-- not run by the doc commands test:[ ]*/, "", line)
      sub(/[ ]*-->[ ]*$/, "", line)
      return line
    }
    BEGIN { n = first; inside = 0; other = 0; marked = 0 }
    inside && /^```[ ]*$/ { inside = 0; close(file); next }
    inside { print > file; next }
    other { if ($0 ~ /^```[ ]*$/) other = 0; next }
    /^```(sh|bash)[ ]*$/ {
      n++; inside = 1; file = out "/" n ".sh"; printf "" > file
      if (marked) printf "%d %s:%d skip %s\n", n, page, NR, reason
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
    marked && !/^[ ]*$/ { printf "0 %s:%d stray\n", page, prev; marked = 0 }
    END { if (marked) printf "0 %s:%d stray\n", page, prev }
  ' "$copy/$1"
}

# The pages, README.md first, and their blocks in one list.
: >"$work/blocks/list"
for page in README.md $(cd "$copy" && ls doc/*.md); do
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

ran=0
while read -r n where what reason; do
  case "$what" in
    stray) fail "$where: a 'not run' mark that no shell block follows"; continue ;;
    no-reason) fail "$where: a 'not run' mark without a reason"; continue ;;
    skip) echo "not run: $where: $reason"; continue ;;
  esac
  echo "running $where:"
  sed 's/^/  $ /' "$work/blocks/$n.sh"
  touch "$work/blocks/$n.stamp"
  # A file written in the same clock tick as the stamp would not be newer.
  sleep 1
  if ! (cd "$copy" && timeout 900 bash -e -o pipefail "$work/blocks/$n.sh") \
      >"$work/blocks/$n.log" 2>&1; then
    fail "$where: the block failed"; sed 's/^/  | /' "$work/blocks/$n.log"
    continue
  fi
  ran=$((ran + 1))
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
