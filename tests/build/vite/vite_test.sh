#!/usr/bin/env bash
# vite-plugin-pagestow in a Vite project of its own: vite from the npm
# registry, the plugin from `npm pack`, pagestow's programs on PATH. `vite
# build` must write the same source as `pagestow-check dist -- -o ...` and a
# source that compiles against examples/framework and registers every file of
# dist/ but those excluded; a budget too small and a warning fail the build
# with nothing written at the output, and the warning ignored passes it; the
# daily loop of the plugin's README (vite build --watch beside pagestow-serve
# --reload --proxy) serves an edit. Without node and npm, or without an answer
# from the registry, the test is skipped with the reason.
#   vite_test.sh <folder of the programs> <plugin folder> <framework headers> <dump.cpp> <g++> <scratch>
set -euo pipefail
bin=$1 plugin=$2 framework=$3 listing=$4 cxx=$5 work=$6
readme=$plugin/README.md

cmake -DSCRATCH="$work" -P "$(dirname "$0")/../../scratch.cmake"
work=$(cd "$work" && pwd)
skip() { echo "SKIPPED: $*"; exit 0; }
command -v node >/dev/null && command -v npm >/dev/null ||
  skip "no node and npm (Debian: apt-get install nodejs npm; ./build.sh test installs them as root)"

# Everything npm and the programs keep, inside the scratch directory.
mkdir -p "$work/tmp" "$work/home" "$work/app"
export TMPDIR=$work/tmp HOME=$work/home npm_config_cache=$work/npm-cache
export npm_config_update_notifier=false npm_config_fund=false npm_config_audit=false
export PATH=$bin:$PATH

# Vite 8 needs Node 20.19 or 22.12 on; Debian's Node 18 gets Vite 6.
if node -e 'const [a, b] = process.versions.node.split(".").map(Number);
            process.exit(a > 22 || (a === 22 && b >= 12) || (a === 20 && b >= 19) ? 0 : 1)'; then
  vite=vite@8
else
  vite=vite@6
fi
# The registry asked once, briefly; its error's reason names the cause.
if ! npm_config_fetch_retries=1 npm_config_fetch_timeout=30000 npm view "$vite" version \
    >"$work/registry.log" 2>&1; then
  reason=$(grep -m1 -o 'reason: .*' "$work/registry.log" || head -1 "$work/registry.log")
  skip "the npm registry does not answer (npm view $vite): ${reason#reason: }"
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
show() { sed 's/^/  | /' "$1"; }

# The plugin as it would be published, and the project.
tarball=$(cd "$work" && npm pack --silent "$plugin")
cd "$work/app"
cat >package.json <<'EOF'
{ "name": "vite-plugin-pagestow-test", "private": true, "type": "module" }
EOF
cat >vite.config.js <<'EOF'
import pagestow from 'vite-plugin-pagestow';
// The test's runs differ only in the options of PAGESTOW_OPTIONS (JSON).
export default {
  base: '/ui/',
  plugins: [pagestow({ output: 'gen/web.cpp', urlRoot: '/ui', prefix: 'ui_', header: 'servlets.h',
    manifest: 'gen/web.json', exclude: ['*.txt'], ...JSON.parse(process.env.PAGESTOW_OPTIONS || '{}') })],
};
EOF
mkdir -p src public gen
cat >index.html <<'EOF'
<!doctype html>
<html><head><meta charset="utf-8"><title>Device</title></head>
<body><main id="app"></main><script type="module" src="/src/main.js"></script></body></html>
EOF
cat >src/main.js <<'EOF'
import './style.css';
document.getElementById('app').textContent = 'status';
document.addEventListener('click', () => import('./settings.js').then((m) => m.open()));
EOF
echo "export function open() { document.title = 'settings'; }" >src/settings.js
echo 'main { color: #123456; }' >src/style.css
echo 'User-agent: *' >public/robots.txt
npm install --silent "$vite" "$work/$tarball" >"$work/install.log" 2>&1 ||
  { show "$work/install.log"; fail "npm install $vite $tarball failed"; exit 1; }
echo "vite $(node_modules/.bin/vite --version)"

# vite_build <log> [options as JSON]: a build with these options.
vite_build() {
  PAGESTOW_OPTIONS=${2:-} timeout 120 node_modules/.bin/vite build >"$1" 2>&1
}

# The plain build: the report through Vite's output, the source and the
# manifest byte for byte those of pagestow-check's own run on the same dist/.
if ! vite_build build.log; then
  show build.log; fail "vite build failed"
else
  grep -q '^total ' build.log || { show build.log; fail "vite build shows no size report"; }
  grep -qx 'pagestow: wrote gen/web.cpp' build.log || { show build.log; fail "vite build does not say it wrote gen/web.cpp"; }
  mkdir -p expect
  pagestow-check --manifest expect/web.json --exclude '*.txt' dist -- -o expect/web.cpp -r /ui -p ui_ -i servlets.h >expect.log 2>&1 ||
    { show expect.log; fail "pagestow-check on dist failed"; }
  cmp gen/web.cpp expect/web.cpp || fail "gen/web.cpp differs from pagestow-check's run on dist/"
  cmp gen/web.json expect/web.json || fail "gen/web.json differs from pagestow-check's manifest of dist/"
  # Compiled against the stand-in framework: every file of dist/ registered under
  # /ui, but those excluded.
  if "$cxx" -std=c++17 -Wall -Wextra -Werror -I "$framework" gen/web.cpp "$listing" \
      -o "$work/listing" >compile.log 2>&1; then
    "$work/listing" | cut -d' ' -f1 | sort >listed.txt
    (cd dist && find . -type f -not -name '*.txt' | sed 's|^\.|/ui|' | sort) >files.txt
    cmp -s listed.txt files.txt || { diff listed.txt files.txt || true; fail "the source does not register the files of dist/ but *.txt"; }
    grep -qx '/ui/index.html' listed.txt || fail "no /ui/index.html registered"
  else
    show compile.log; fail "gen/web.cpp does not compile against examples/framework"
  fi
fi

# refused <what> <message> <output> <options>: the build fails with the
# helper's message and writes nothing at the output.
refused() {
  local what=$1 message=$2 output=$3 options=$4
  if vite_build refused.log "$options"; then
    show refused.log; fail "$what: vite build passed"
  elif ! grep -qF -- "$message" refused.log; then
    show refused.log; fail "$what: the build's error does not say '$message'"
  fi
  [ ! -e "$output" ] || fail "$what: $output was written"
}
refused "a budget too small" "over the budget of 100 bytes" gen/over.cpp '{"output": "gen/over.cpp", "budget": 100}'
printf '<pre>\n  indented\n</pre>\n' >public/notes.html
refused "a warning" "dist/notes.html:2:1: warning: in the text of <pre>" gen/warned.cpp '{"output": "gen/warned.cpp"}'
# The same warning ignored for that file: the build passes, with the source of
# pagestow-check's own run.
if vite_build ignored.log '{"output": "gen/ignored.cpp", "ignore": ["compacted-text:notes.html"]}'; then
  pagestow-check --exclude '*.txt' --ignore compacted-text:notes.html dist -- -o expect/ignored.cpp \
    -r /ui -p ui_ -i servlets.h >expect.log 2>&1 || { show expect.log; fail "pagestow-check --ignore on dist failed"; }
  cmp gen/ignored.cpp expect/ignored.cpp || fail "gen/ignored.cpp differs from pagestow-check's run with --ignore"
else
  show ignored.log; fail "vite build with the warning ignored failed"
fi
rm public/notes.html

# The daily loop of the README, its block run as written but for the device's
# address (a stand-in here) and a free port: an edit of the style sheet is
# served, the source written again, and what is not a resource reaches the device.
loop_block() {
  awk '/^```sh/ { inside = 1; block = ""; next }
       inside && /^```/ { inside = 0; if (block ~ /vite build --watch/) { printf "%s", block; exit } next }
       inside { block = block $0 "\n" }' "$readme"
}
# get <path>: the body pagestow-serve answers with, empty when it does not answer.
get() { curl -s --compressed --max-time 5 "http://127.0.0.1:$port$1" || true; }
# until_true <seconds> <command...>: polls twice a second.
until_true() {
  local i
  for ((i = 0; i < $1 * 2; i++)); do "${@:2}" && return 0; sleep 0.5; done
  return 1
}
# The served style sheet holds the colour: the page names the sheet's hashed file.
serves_colour() {
  local sheet
  sheet=$(get /index.html | grep -o '/ui/assets/index-[A-Za-z0-9_-]*\.css' | head -1)
  [ -n "$sheet" ] && get "${sheet#/ui}" | grep -q "$1"
}
# As Ctrl-C and kill %1 would: the group of the block, then what it left, and
# the stand-in; also when the script ends early.
device= loop=
stop_loop() {
  [ -z "$loop" ] || kill -INT -- "-$loop" 2>/dev/null || true
  sleep 1
  [ -z "$loop" ] || kill -TERM -- "-$loop" 2>/dev/null || true
  [ -z "$device" ] || kill -TERM "$device" 2>/dev/null || true
  wait 2>/dev/null || true
}
if [ -z "$(loop_block)" ]; then
  fail "$readme has no shell block with vite build --watch"
elif ! command -v pagestow-serve >/dev/null || ! command -v curl >/dev/null; then
  echo "not run: the daily loop, without pagestow-serve (libcpp-httplib-dev) or curl"
else
  loop_block | sed "s|--proxy http://DEVICE |--port 0 --proxy http://127.0.0.1:DEVICE_PORT |" >loop.sh
  grep -q DEVICE_PORT loop.sh || fail "the loop's block does not pass --proxy http://DEVICE"
  node -e "require('node:http').createServer((q, r) => r.end('device: ' + q.url))
             .listen(0, '127.0.0.1', function () { console.log(this.address().port); })" >device.port &
  device=$!
  trap stop_loop EXIT
  until_true 10 test -s device.port || fail "the stand-in device did not start"
  sed -i "s|DEVICE_PORT|$(cat device.port)|" loop.sh
  cp gen/web.cpp before.cpp 2>/dev/null || : >before.cpp
  setsid bash -e loop.sh >loop.log 2>&1 &
  loop=$!
  port=
  # The port pagestow-serve prints, or none when the block has ended.
  find_port() {
    port=$(sed -n 's|^serving .* on http://127.0.0.1:\([0-9]*\)/$|\1|p' loop.log | head -1)
    [ -n "$port" ] || ! kill -0 "$loop" 2>/dev/null
  }
  until_true 120 find_port || true
  if [ -z "$port" ]; then
    show loop.log; fail "the loop's pagestow-serve did not start"
  else
    until_true 30 serves_colour '#123456' || { show loop.log; fail "the loop does not serve the style sheet"; }
    [ "$(get /api/status)" = "device: /api/status" ] || fail "the loop does not pass /api/status to the device"
    # The watch's first build has run once its source is written again.
    until_true 60 grep -q 'built in' loop.log || fail "the watch never finished a build"
    echo 'main { color: #fedcba; }' >src/style.css
    until_true 60 serves_colour '#fedcba' || { show loop.log; fail "the loop does not serve the edited style sheet"; }
    [ -e gen/web.cpp ] && ! cmp -s before.cpp gen/web.cpp || fail "the watch did not write gen/web.cpp again after the edit"
  fi
  stop_loop
  trap - EXIT
fi

echo "vite_test: $failures failed"
[ "$failures" = 0 ]
