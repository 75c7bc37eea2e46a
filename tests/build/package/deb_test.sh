#!/usr/bin/env bash
# Builds the Debian package from a build tree (cpack -G DEB), checks it with
# lintian (no error, no warning), installs it into this machine with dpkg -i, checks the programs and `man -w` of their pages, the firmware
# of tests/build/cmake_project built against /usr with no CMAKE_PREFIX_PATH and the
# installed Make snippet, then removes the package with dpkg -r and checks that
# none of its files is left. It installs into the system, so it runs as root
# only and skips otherwise.
#   deb_test.sh <build tree> <scratch directory>
set -euo pipefail
build=$(cd "$1" && pwd) work=$2
repo=$(cd "$(dirname "$0")/../../.." && pwd)

if [ "$(id -u)" != 0 ]; then
  echo "deb_test: SKIPPED: installing the package needs root"
  exit 0
fi
if dpkg -s pagestow >/dev/null 2>&1 || [ -e /usr/bin/pagestow ]; then
  echo "deb_test: a pagestow is installed in /usr already; remove it first" >&2
  exit 1
fi

# dpkg-shlibdeps (dpkg-dev) for the package's dependencies, man-db for man -w,
# lintian for what Debian asks of a package.
need=()
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v man >/dev/null || need+=(man-db)
command -v lintian >/dev/null || need+=(lintian)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

cmake -DSCRATCH="$work" -P "$repo/tests/scratch.cmake"
work=$(cd "$work" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The program's runs below write their out.c into the scratch directory.
version=$(cd "$work" && "$build/pagestow" | sed -n 's/^pagestow //p')
deb="$work/pagestow_${version}_$(dpkg --print-architecture).deb"
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
[ -f "$deb" ] || { ls "$work"; echo "FAIL: cpack wrote no $deb"; exit 1; }

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for f in /usr/bin/pagestow /usr/share/man/man1/pagestow.1.gz /usr/share/pagestow/pagestow.mk \
         /usr/bin/pagestow-check /usr/share/man/man1/pagestow-check.1.gz \
         /usr/share/doc/pagestow/copyright /usr/share/doc/pagestow/changelog.gz \
         "/usr/lib/$triplet/cmake/pagestow/pagestowConfig.cmake"; do
  grep -qx "$f" <<<"$files" || fail "the package lacks $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
for d in gzip libc6 libstdc++6; do
  grep -qxF "$d" <<<"$names" || fail "Depends '$depends' lacks $d"
done

# What Debian asks of a package: lintian finds no error and no warning (an
# override would need its reason beside it in cmake/debian). Its tags of
# lower levels are printed.
lintian --fail-on error,warning --display-level '>=info' "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian found errors or warnings"
grep '^[A-Z]:' "$work/lintian.log" | sed 's/^/  lintian: /' || true
# The changelog's newest entry is this version; the copyright file carries the
# licence of LICENSE.
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
newest=$(zcat "$work/unpacked/usr/share/doc/pagestow/changelog.gz" | sed -n '1s/^pagestow (\([^)]*\)).*/\1/p')
[ "$newest" = "$version" ] || fail "the changelog's newest entry is '$newest', the package's version $version"
grep -qx 'License: Expat' "$work/unpacked/usr/share/doc/pagestow/copyright" ||
  fail "the copyright file names no Expat licence"
grep -qF "$(sed -n '/^THE SOFTWARE IS PROVIDED/p' "$repo/LICENSE")" "$work/unpacked/usr/share/doc/pagestow/copyright" ||
  fail "the copyright file lacks the text of LICENSE"
serve=no
if grep -qx /usr/bin/pagestow-serve <<<"$files"; then
  serve=yes
  grep -q '^libcpp-httplib' <<<"$names" || fail "Depends '$depends' lacks libcpp-httplib for pagestow-serve"
  grep -qx /usr/share/man/man1/pagestow-serve.1.gz <<<"$files" || fail "the package lacks /usr/share/man/man1/pagestow-serve.1.gz"
fi

# Minimal images exclude /usr/share/man from what dpkg unpacks; the pages are
# taken in all the same, so that man finds them.
trap 'dpkg -r pagestow >/dev/null 2>&1 || true' EXIT
dpkg --path-include='/usr/share/man/man1/pagestow*.1*' -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; exit 1; }

[ "$(cd "$work" && pagestow 2>&1 | head -1)" = "pagestow $version" ] || fail "the installed pagestow does not run"
page=$(man -w pagestow 2>&1) || true
[ "$page" = /usr/share/man/man1/pagestow.1.gz ] || fail "man -w pagestow gives '$page'"
page=$(man -w pagestow-check 2>&1) || true
[ "$page" = /usr/share/man/man1/pagestow-check.1.gz ] || fail "man -w pagestow-check gives '$page'"
pagestow-check --help >/dev/null || fail "the installed pagestow-check does not run"
if [ "$serve" = yes ]; then
  page=$(man -w pagestow-serve 2>&1) || true
  [ "$page" = /usr/share/man/man1/pagestow-serve.1.gz ] || fail "man -w pagestow-serve gives '$page'"
  pagestow-serve --help >/dev/null || fail "the installed pagestow-serve does not run"
fi

# The firmware found through find_package(pagestow) in /usr, with no prefix.
if ! cmake -DGENERATOR="Unix Makefiles" -DMODE=system -DCXX_COMPILER="$(command -v c++)" \
    -DSOURCE_DIR="$repo/tests/build/cmake_project" -DLISTING_DIR="$repo/tests/build/roundtrip" \
    -DFRAMEWORK="$repo/examples/framework" -DWORK="$work/firmware" \
    -P "$repo/tests/build/cmake_project/drive.cmake" >"$work/drive.log" 2>&1; then
  fail "the firmware against the installed package"; cat "$work/drive.log"
fi
found=$(sed -n 's/^pagestow_DIR:PATH=//p' "$work/firmware/build/CMakeCache.txt")
[ "$found" = "/usr/lib/$triplet/cmake/pagestow" ] || fail "find_package(pagestow) used '$found'"

# The Make snippet as installed, with the installed program.
bash "$repo/tests/build/make/make_test.sh" /usr/bin/pagestow /usr/share/pagestow/pagestow.mk \
  "$repo/examples/framework" "$repo/tests/build/roundtrip/dump.cpp" "$repo/tests/build/make" "$work/make" ||
  fail "the installed Make snippet"

dpkg -r pagestow >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r pagestow"; }
trap - EXIT
dpkg -s pagestow >/dev/null 2>&1 && fail "dpkg still knows pagestow after dpkg -r"
for f in $files; do
  [ ! -e "$f" ] || fail "$f is left after dpkg -r"
done
for d in "/usr/lib/$triplet/cmake/pagestow" /usr/share/pagestow /usr/share/doc/pagestow; do
  [ ! -e "$d" ] || fail "$d is left after dpkg -r"
done
man -w pagestow >/dev/null 2>&1 && fail "man -w pagestow still finds a page"

echo "deb_test: $failures failed"
[ "$failures" = 0 ]
