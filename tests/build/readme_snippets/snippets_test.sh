#!/usr/bin/env bash
# The README's CMake and Make snippets, as written, build a firmware from the
# example's pages (examples/basic) with the installed pagestow, and pagestow-check
# finds nothing to warn about in what they embed: CHECK (PAGESTOW_CHECK) is
# added, so a warning fails the build.
#   snippets_test.sh <README.md> <examples> <installed prefix> <scratch>
set -euo pipefail
readme=$1 examples=$2 prefix=$3 work=$4
cmake -DSCRATCH="$work" -P "$(dirname "$0")/../../scratch.cmake"
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The first block of the language after the heading.
block() {
  awk -v heading="$1" -v fence="\`\`\`$2" '
    $0 == heading { found = 1; next }
    found && $0 == fence { inside = 1; next }
    inside && $0 == "```" { exit }
    inside { print }' "$readme"
}
# A firmware's tree: main.cpp, the pages in web/, the framework's headers.
tree() {
  mkdir -p "$1/web" "$1/$2"
  cp "$examples"/basic/* "$1/web/"
  cp -R "$examples/framework/platform.h" "$examples/framework/common" "$1/$2/"
  printf 'int main() { return 0; }\n' >"$1/main.cpp"
}

# CMake: the function's call gets CHECK.
tree "$work/cmake" framework/include
mkdir -p "$work/cmake/app" && cp "$examples/framework/servlets.h" "$work/cmake/app/"
block "## From CMake" cmake | sed '/FILES /s/)$/ CHECK)/' >"$work/cmake/CMakeLists.txt"
grep -q ' CHECK)$' "$work/cmake/CMakeLists.txt" || fail "the README's CMake snippet has no FILES line to add CHECK to"
if ! cmake -S "$work/cmake" -B "$work/cmake/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 ||
   ! cmake --build "$work/cmake/build" >>"$work/cmake.log" 2>&1; then
  fail "the README's CMake snippet does not build without a warning"
  sed 's/^/  | /' "$work/cmake.log"
fi

# Make: PAGESTOW_CHECK before the include.
tree "$work/make" framework
cp "$examples/framework/servlets.h" "$work/make/"
block "## From a Makefile" make | sed 's/^include /PAGESTOW_CHECK := yes\ninclude /' >"$work/make/Makefile"
grep -q '^PAGESTOW_CHECK := yes$' "$work/make/Makefile" || fail "the README's Make snippet has no include line"
if ! timeout 120 make -C "$work/make" PAGESTOW_PREFIX="$prefix" >"$work/make.log" 2>&1; then
  fail "the README's Make snippet does not build without a warning"
  sed 's/^/  | /' "$work/make.log"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the README's snippets build without a warning"
