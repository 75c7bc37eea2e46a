#!/usr/bin/env bash
# Sets up a fresh machine, builds pagestow and then either runs it on the
# bundled example (./build.sh example) or runs the tests (./build.sh test).
set -euo pipefail
cd "$(dirname "$0")"

what=${1:-}
case "$what" in
  example|test) ;;
  *) echo "usage: $0 example|test" >&2; exit 2 ;;
esac

# Debian packages this command needs, each with a file that shows it is there.
packages=(cmake:/usr/bin/cmake g++:/usr/bin/g++ make:/usr/bin/make gzip:/bin/gzip)
if [ "$what" = test ]; then
  packages+=(libgtest-dev:/usr/include/gtest/gtest.h)
fi
missing=()
for p in "${packages[@]}"; do
  [ -e "${p#*:}" ] || missing+=("${p%%:*}")
done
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

jobs=$(nproc 2>/dev/null || echo 2)

if [ "$what" = example ]; then
  cmake -S . -B build -DPAGESTOW_BUILD_TESTS=OFF >/dev/null
  cmake --build build -j "$jobs"
  mkdir -p build/example
  build/pagestow -v -o build/example/site.cpp -d examples/basic -r /ui -t build/example \
    index.html style.css,file_servlet,GZIP app.js,file_servlet
  echo "generated source: build/example/site.cpp"
  exit 0
fi

cmake -S . -B build -DPAGESTOW_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
