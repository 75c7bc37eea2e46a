#!/usr/bin/env bash
# httplib_source.sh DIR
#
# Leaves DIR/cpp-httplib/httplib.h, the whole header-only HTTP library of the
# version that libcpp-httplib-dev has installed, for the cross build of
# pagestow-serve.exe. Debian installs the library split into declarations and
# a Linux shared object, which MinGW-w64 cannot link; its source package holds
# the single header. The source package is fetched from the archive that the
# installed binary package came from, through apt with a state of its own in
# a fresh DIR/apt.XXXXXX (a deb-src line only there; the system's apt setup is left as it
# is): apt checks the signed Release file, the Sources index and the
# checksums of the .dsc, and dpkg-source applies Debian's patches. A header
# already there for the same version is kept.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
mkdir -p "$1"
dir=$(cd "$1" && pwd)
package=libcpp-httplib-dev
version=$(dpkg-query -W -f='${Status} ${source:Version}\n' "$package" 2>/dev/null |
  sed -n 's/^install ok installed //p')
if [ -z "$version" ]; then
  echo "$0: $package is not installed" >&2
  exit 1
fi
out="$dir/cpp-httplib"
if [ -f "$out/httplib.h" ] && [ "$(cat "$out/version" 2>/dev/null)" = "$version" ]; then
  exit 0
fi

# The archive, suite and component of the installed version, as apt-cache
# policy shows it: "500 http://deb.debian.org/debian bookworm/main amd64 Packages".
origin_of_installed() {
  apt-cache policy "$package" |
    awk '/^ \*\*\* / { mine = 1; next } /^     [^ ]/ { mine = 0 } mine && $2 ~ /:\/\// { print $2, $3; exit }'
}
origin=$(origin_of_installed)
# apt's lists may be older than the package, or gone: fetched again once.
if [ -z "$origin" ] && [ "$(id -u)" = 0 ]; then
  apt-get update -qq
  origin=$(origin_of_installed)
fi
if [ -z "$origin" ]; then
  echo "$0: no archive that apt knows holds $package $version (apt-get update first)" >&2
  exit 1
fi
read -r uri suite_component <<<"$origin"
suite=${suite_component%/*} component=${suite_component#*/}

# apt's state for this fetch only, made here and removed again afterwards.
apt_dir=$(mktemp -d "$dir/apt.XXXXXX")
trap 'rm -rf "$apt_dir"' EXIT
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/source"
echo "deb-src $uri $suite $component" >"$apt_dir/sources/source.list"
# The files apt fetches belong to root here: its sandbox user could not write them.
apt_options=(-q -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" update >"$apt_dir/update.log" 2>&1 || {
  cat "$apt_dir/update.log" >&2
  echo "$0: the Sources index of $uri $suite $component could not be fetched" >&2
  exit 1
}
source_package=$(dpkg-query -W -f='${source:Package}' "$package")
(cd "$apt_dir/source" && apt-get "${apt_options[@]}" source --download-only "$source_package=$version") \
  >"$apt_dir/source.log" 2>&1 || {
  cat "$apt_dir/source.log" >&2
  echo "$0: the source of $source_package $version could not be fetched" >&2
  exit 1
}
# The .dsc's own checksums are checked again here; its maintainer's signature
# needs no keyring of its own: the archive's signature covers the .dsc.
(cd "$apt_dir/source" && dpkg-source --no-copy -x ./*.dsc tree) >>"$apt_dir/source.log" 2>&1 || {
  cat "$apt_dir/source.log" >&2
  echo "$0: the source of $source_package $version could not be unpacked" >&2
  exit 1
}
grep -q '^#define CPPHTTPLIB_VERSION' "$apt_dir/source/tree/httplib.h" || {
  echo "$0: $apt_dir/source/tree/httplib.h is not the library's header" >&2
  exit 1
}
mkdir -p "$out"
cp "$apt_dir/source/tree/httplib.h" "$out/httplib.h"
echo "$version" >"$out/version"
