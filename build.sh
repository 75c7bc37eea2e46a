#!/usr/bin/env bash
# Sets up a fresh machine, builds pagestow and then either runs it on the
# bundled example (./build.sh example) or runs the tests (./build.sh test).
# -j N (or JOBS=N) sets the number of parallel jobs; the default is one a processor.
set -euo pipefail
cd "$(dirname "$0")"

usage() { echo "usage: $0 example|test [-j N]" >&2; exit 2; }
what=${1:-}
case "$what" in
  example|test) shift ;;
  *) usage ;;
esac
jobs=${JOBS:-}
while [ $# -gt 0 ]; do
  case "$1" in
    -j) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    *) usage ;;
  esac
done
[ -n "$jobs" ] || jobs=$(nproc 2>/dev/null || echo 2)
case "$jobs" in
  ''|*[!0-9]*|0) echo "$0: the job count must be a positive number, not '$jobs'" >&2; exit 2 ;;
esac

# Debian packages this command needs, each with a file that shows it is there.
packages=(cmake:/usr/bin/cmake g++:/usr/bin/g++ make:/usr/bin/make gzip:/bin/gzip)
# pagestow-check writes its manifest with a JSON library (headers only).
packages+=(nlohmann-json3-dev:/usr/include/nlohmann/json.hpp)
# The preview server of the example site needs the HTTP server library.
packages+=(libcpp-httplib-dev:/usr/include/httplib.h pkg-config:/usr/bin/pkg-config)
if [ "$what" = test ]; then
  # GoogleTest; both compilers and both build tools for the integration tests;
  # an HTTP client and a browser for the preview tests; man and the Debian
  # package tools for the commands of the documentation; Python for the tests
  # that read the picture of the flash as XML; strace, which holds
  # pagestow-check in the moment it writes an output for the stop test.
  packages+=(libgtest-dev:/usr/include/gtest/gtest.h clang:/usr/bin/clang++
             ninja-build:/usr/bin/ninja curl:/usr/bin/curl chromium:/usr/bin/chromium
             man-db:/usr/bin/man dpkg-dev:/usr/bin/dpkg-shlibdeps python3:/usr/bin/python3
             strace:/usr/bin/strace)
fi
missing=()
for p in "${packages[@]}"; do
  [ -e "${p#*:}" ] || missing+=("${p%%:*}")
done
# Node and npm for the tests of the Vite plugin, from Debian only when there is no
# node at all: a Node installed otherwise brings its own npm, which Debian's npm
# package conflicts with.
if [ "$what" = test ] && ! command -v node >/dev/null; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "missing packages; install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

if [ "$what" = example ]; then
  cmake -S . -B build -DPAGESTOW_BUILD_TESTS=OFF >/dev/null
  cmake --build build -j "$jobs"
  mkdir -p build/example
  build/pagestow -v -o build/example/site.cpp -d examples/basic -r /ui -i servlets.h -t build/example \
    index.html style.css,file_servlet,GZIP app.js,file_servlet
  echo "generated source: build/example/site.cpp; compile it against the stand-in framework with:"
  echo "  g++ -std=c++17 -c -I examples/framework build/example/site.cpp -o build/example/site.o"
  # The preview server of the example site in examples/site, a project of its own,
  # with the program just built.
  cmake -S examples/preview -B build/preview -DPAGESTOW_PROGRAM="$PWD/build/pagestow" >/dev/null
  cmake --build build/preview -j "$jobs"
  echo "example site's generated source: build/preview/site.cpp"
  echo "start the preview with:"
  echo "  build/preview/site_preview --port 8080"
  echo "  and open http://127.0.0.1:8080/ (--port 0 picks a free port and prints it)"
  # pagestow-serve: the same site live, run again on every edit. Each command
  # printed on a line of its own is one that README.md or doc/*.md runs too
  # (the doc commands test compares them).
  echo "or serve the site live, rebuilt on every edit, with:"
  echo "  build/pagestow-serve --reload -- -d examples/site index.html network.html,page_servlet,FLAG_AUTH \\"
  echo "    'style.css,file_servlet,FLAG_CACHE|GZIP' 'app.js,file_servlet,FLAG_CACHE|GZIP' \\"
  echo "    'logo.svg,file_servlet,FLAG_CACHE|GZIP' icon.png,file_servlet,FLAG_CACHE \\"
  echo "    events.xml,data_servlet events.xsl,file_servlet,FLAG_CACHE"
  echo "  and open http://127.0.0.1:8080/ (the overview is at /_pagestow/)"
  exit 0
fi

cmake -S . -B build -DPAGESTOW_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
# Every test is bounded, also those without a timeout of their own.
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 --no-tests=error
