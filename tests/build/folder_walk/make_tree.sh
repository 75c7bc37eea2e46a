#!/usr/bin/env bash
# The sample tree that every reader of a folder is held against: make_tree.sh <dir>
# makes <dir>/web, with hidden files, backups, swap files, a source map and
# links inside and out, text assets either side of the compression size,
# beside <dir>/outside and <dir>/web-private.
set -euo pipefail
cd "$1"
mkdir -p web/css web/img web/sub/deep web/.git web/.cache outside web-private
for f in index.html a.js B.txt 'a b.txt' css/site.css img/logo.png sub/deep/page.htm app.js.map \
  .hidden .git/config .cache/x.js notes.txt~ old.bak '#draft.html#' page.html.swp x.swo y.swx; do
  printf 'body { color: red }\n' >"web/$f"
done
# A text asset is compressed from 256 bytes more than its name's length on:
# one just below (264 for small.css), one above it (both names of large.css).
head -c 264 /dev/zero | tr '\0' x >web/small.css
head -c 300 /dev/zero | tr '\0' x >web/css/large.css
echo secret >outside/key.txt
echo secret >web-private/key.txt
ln -s css/site.css web/print.css  # a file inside
ln -s css web/style               # a folder inside
ln -s .. web/css/up               # back into a folder that holds it
ln -s ../outside web/out          # a folder outside
ln -s ../outside/key.txt web/key.txt
ln -s ../web-private web/private  # a sibling whose name begins with the folder's
ln -s nowhere web/gone.txt
