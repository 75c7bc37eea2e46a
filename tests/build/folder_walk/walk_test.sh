#!/usr/bin/env bash
# Every reader of a folder against one sample tree (make_tree.sh): the folder
# command of pagestow-check (and so of pagestow-serve), CMake's DIRECTORY and
# the Make snippet's PAGESTOW_FOLDER must embed the files of expected.txt, in
# its order, with the default rules.
#   walk_test.sh <pagestow-check> <pagestow_rules.cmake> <pagestow.mk> <scratch>
set -euo pipefail
check=$1 rules=$2 mk=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)

cmake -DSCRATCH="$work" -P "$here/../../scratch.cmake"
cd "$work"
mkdir tmp
export TMPDIR=$work/tmp
bash "$here/make_tree.sh" "$work"
# A pagestow that writes down its file arguments (those after "-k -d web",
# up to the -v or -o the check adds) and fails.
cat >record <<'SCRIPT'
#!/bin/sh
out=$1; shift
while [ "$1" != "-d" ]; do shift; done; shift 2
for a in "$@"; do case $a in -v|-o) break;; esac; printf '%s\n' "$a"; done >"$out"
exit 1
SCRIPT
chmod +x record
failures=0
compare() {
  if ! diff -u "$here/expected.txt" "$2"; then echo "FAIL: $1 embeds otherwise"; failures=$((failures + 1)); fi
}

printf '#!/bin/sh\nexec %s %s "$@"\n' "$work/record" "$work/check.txt" >pagestow-for-check && chmod +x pagestow-for-check
"$check" --pagestow "$work/pagestow-for-check" web >/dev/null 2>&1 || true
compare "pagestow-check web" check.txt

cmake -DRULES="$rules" -DDIR="$work/web" -DOUT="$work/cmake.txt" -P "$here/walk.cmake"
compare "DIRECTORY RECURSE" cmake.txt

printf '#!/bin/sh\nexec %s %s "$@"\n' "$work/record" "$work/make.txt" >pagestow-for-make && chmod +x pagestow-for-make
printf 'PAGESTOW_OUTPUT := gen/web.cpp\nPAGESTOW_FOLDER := web\ninclude %s\n' "$mk" >Makefile
timeout 120 make PAGESTOW="$work/pagestow-for-make" PAGESTOW_CHECKER="$check" gen/web.cpp >/dev/null 2>&1 || true
compare "PAGESTOW_FOLDER" make.txt

[ "$failures" -eq 0 ] || exit 1
echo "every reader embeds the sample tree alike"
