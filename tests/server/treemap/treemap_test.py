#!/usr/bin/env python3
"""The picture of the flash on a site of 520 files in nested folders.

  treemap_test.py picture|render|overview|width <pagestow-check> <pagestow-serve>

picture   pagestow-check --treemap against a base build: the SVG parses as XML,
          has one rectangle per resource, none overlapping, each inside its
          folder's rectangle, areas proportional to the embedded sizes of the
          manifest within 1%; grown, shrunk and added ones are marked and the
          removed ones listed; the folders named in their strips, the large
          resources labelled with name and size.
render    the SVG drawn by headless Chromium: every label within its rectangle
          as drawn, a screenshot that is not blank (exit 77 when no Chromium
          is installed).
overview  pagestow-serve's /_pagestow/: the same picture above the table, each
          rectangle linking to the row of its own URL.
width     the overview of a folder of 117 files of long names, drawn by headless
          Chromium at 1,280 px: no wider than the window, the table inside
          its box or scrolling in it, no cell cut short without a tooltip
          (exit 77 when no Chromium is installed).
Every program runs with TMPDIR in the test's own directory, which is removed
at the end; nothing else is touched.
"""
import html
import html.parser
import json
import os
import re
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import urllib.request
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"
FOLDERS = {"": "html", "js/": "js", "css/": "css", "img/": "png", "img/icons/": "svg", "fonts/": "woff2",
           "data/": "json", "app/views/": "html", "app/parts/": "js", "app/parts/deep/": "txt"}
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def make_site(root, seed):
    """520 files of long-tailed sizes; returns pagestow's arguments."""
    rng = random.Random(seed)
    names = []
    for i in range(520):
        folder = rng.choice(sorted(FOLDERS))
        name = "%sf%d.%s" % (folder, i, FOLDERS[folder])
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        with open(os.path.join(root, name), "w") as f:
            f.write("x" * int(rng.paretovariate(1.1) * 150))
        names.append(name + ",file")
    return ["-k", "-r", "/ui", "-d", root] + names


def run(args, work, **kwargs):
    env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"))
    return subprocess.run(args, cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=60, **kwargs)


def rect_of(e):
    return tuple(float(e.get(k)) for k in ("x", "y", "width", "height"))


def inside(inner, outer, eps=2e-3):
    return (inner[0] >= outer[0] - eps and inner[1] >= outer[1] - eps and
            inner[0] + inner[2] <= outer[0] + outer[2] + eps and inner[1] + inner[3] <= outer[1] + outer[3] + eps)


def overlap(a, b, eps=2e-3):
    return (a[0] + eps < b[0] + b[2] and b[0] + eps < a[0] + a[2] and
            a[1] + eps < b[1] + b[3] and b[1] + eps < a[1] + a[3])


def check_geometry(root, sizes, what):
    """The rectangles of the SVG element root against the sizes by URL."""
    folders = root.findall(".//%sg[@class='folder']" % SVG)
    top = next(g for g in folders if g.get("data-path") == "/")
    whole = rect_of(top.find("%srect[@class='folder']" % SVG))
    rects = {}
    total = sum(sizes.values())

    def walk(g, outline):
        for child in g:
            if child.tag == SVG + "g" and child.get("class") == "folder":
                inner = rect_of(child.find("%srect[@class='folder']" % SVG))
                if not inside(inner, outline):
                    fail("%s: folder %s outside its parent" % (what, child.get("data-path")))
                walk(child, inner)
            else:
                for r in child.iter(SVG + "rect"):
                    if r.get("class") != "resource":
                        continue
                    url = r.get("data-url")
                    # The nearest folder is the URL's own.
                    if url.rsplit("/", 1)[0] + "/" != g.get("data-path"):
                        fail("%s: %s drawn in folder %s" % (what, url, g.get("data-path")))
                    if not inside(rect_of(r), outline):
                        fail("%s: %s outside its folder %s" % (what, url, g.get("data-path")))
                    if url in rects:
                        fail("%s: %s drawn twice" % (what, url))
                    rects[url] = rect_of(r)

    walk(top, whole)
    if sorted(rects) != sorted(sizes):
        fail("%s: %d rectangles for %d resources" % (what, len(rects), len(sizes)))
        return rects
    area = whole[2] * whole[3]
    for url, r in rects.items():
        expected = sizes[url] / total * area
        if abs(r[2] * r[3] - expected) > expected * 0.01 + 0.01:
            fail("%s: %s has the area %.3f, expected %.3f" % (what, url, r[2] * r[3], expected))
    ordered = sorted(rects.items())
    for i, (u, a) in enumerate(ordered):
        for v, b in ordered[i + 1:]:
            if overlap(a, b):
                fail("%s: %s and %s overlap" % (what, u, v))
    # Squarified: the large rectangles stay near square, not strips.
    large = [r for r in rects.values() if r[2] * r[3] > area / 400]
    stretched = [r for r in large if max(r[2] / r[3], r[3] / r[2]) > 4]
    if len(stretched) > len(large) // 10:
        fail("%s: %d of %d large rectangles are more than 4 times as long as wide" % (what, len(stretched), len(large)))
    return rects


def check_labels(root, sizes, what):
    """The folders named in their strips, the large resources by name and size."""
    def texts(g, cls):
        return [t for t in g.iter(SVG + "text") if t.get("class") == cls]

    for g in root.iter(SVG + "g"):
        if g.get("class") == "folder" and g.get("data-path") != "/":
            path, outline = g.get("data-path"), rect_of(g.find("%srect[@class='folder']" % SVG))
            strips = [s for s in g.findall(SVG + "g") if s.get("class") == "folder-label"]
            # A folder of one folder alone is named in that one's strip.
            subfolders = [c for c in g.findall(SVG + "g") if c.get("class") == "folder"]
            own = [r for r in g.iter(SVG + "rect")
                   if r.get("class") == "resource" and r.get("data-url").rsplit("/", 1)[0] + "/" == path]
            passes_on = len(subfolders) == 1 and not own
            if outline[2] >= 120 and outline[3] >= 48 and not strips and not passes_on:
                fail("%s: the folder %s (%.0f x %.0f) is not named" % (what, path, outline[2], outline[3]))
            for strip in strips:
                name = strip.find(SVG + "text").text
                if not (path.endswith(name) or name.endswith("\u2026")):
                    fail("%s: the folder %s is named %r" % (what, path, name))
                if not inside(rect_of(strip.find(SVG + "rect")), outline):
                    fail("%s: the strip of %s is outside its folder" % (what, path))
        if g.get("class") == "resource":
            r = g.find(SVG + "rect")
            url, box = r.get("data-url"), rect_of(r)
            labels, size_lines = texts(g, "label"), texts(g, "size")
            # Below the strips of its folders, four at most here.
            if box[2] >= 160 and box[3] >= 120:
                name = url.rsplit("/", 1)[1]
                if [t.text for t in labels] != [name]:
                    fail("%s: %s (%.0f x %.0f) is labelled %s" % (what, url, box[2], box[3], [t.text for t in labels]))
                if [t.text for t in size_lines] != ["{:,} bytes".format(sizes[url])]:
                    fail("%s: %s shows the size %s" % (what, url, [t.text for t in size_lines]))
            for t in labels + size_lines:
                x, y = float(t.get("x")), float(t.get("y"))
                if not (box[0] <= x <= box[0] + box[2] and box[1] <= y <= box[1] + box[3]):
                    fail("%s: the label of %s starts outside its rectangle" % (what, url))


def build_picture(check, work):
    """A base build, then a changed site compared with it; returns the SVG path and the sizes."""
    site = os.path.join(work, "site")
    args = make_site(site, 7)
    base = run([check, "--no-report", "--manifest", "base.json", "--"] + args, work)
    if base.returncode != 0:
        fail("the base build: %s" % base.stdout.decode())
    # The second resource grown, the first shrunk, the last removed, one added.
    names = [a.split(",")[0] for a in args[5:]]
    with open(os.path.join(site, names[1]), "a") as f:
        f.write("y" * 5000)
    with open(os.path.join(site, names[0]), "w") as f:
        f.write("z")
    with open(os.path.join(site, "added.css"), "w") as f:
        f.write("a" * 3000)
    changed = args[:-1] + ["added.css,file"]
    now = run([check, "--no-report", "--compare", "base.json", "--manifest", "now.json", "--treemap", "flash.svg",
               "--"] + changed, work)
    if now.returncode != 0:
        fail("the compared build: %s" % now.stdout.decode())
    with open(os.path.join(work, "now.json")) as f:
        sizes = {r["url"]: r["embedded_size"] for r in json.load(f)["resources"]}
    with open(os.path.join(work, "base.json")) as f:
        removed = [r["url"] for r in json.load(f)["resources"] if r["url"] not in sizes]
    return os.path.join(work, "flash.svg"), sizes, removed


def test_picture(check, _serve, work):
    svg, sizes, removed = build_picture(check, work)
    root = ET.parse(svg).getroot()
    if root.tag != SVG + "svg":
        fail("the root element is %s" % root.tag)
    check_geometry(root, sizes, "flash.svg")
    check_labels(root, sizes, "flash.svg")
    named = {s.find(SVG + "text").text for s in root.iter(SVG + "g") if s.get("class") == "folder-label"}
    for folder in ("ui/", "js/", "css/", "img/", "data/", "fonts/"):
        if folder not in named:
            fail("flash.svg: the folder %s is not named (named: %s)" % (folder, sorted(named)))
    marks = {r.get("data-url"): r.get("data-change") for r in root.iter(SVG + "rect") if r.get("class") == "resource"}
    names = [a.split(",")[0] for a in make_site(os.path.join(work, "again"), 7)[5:]]
    expected = {"/ui/added.css": "added", "/ui/" + names[1]: "grown", "/ui/" + names[0]: "shrunk"}
    if {u: m for u, m in marks.items() if m} != expected:
        fail("marked: %s, expected %s" % ({u: m for u, m in marks.items() if m}, expected))
    outlines = [r for r in root.iter(SVG + "rect") if r.get("class") == "mark"]
    if len(outlines) != 3:
        fail("%d outlines drawn for the 3 marked resources" % len(outlines))
    listed = [t.find(SVG + "title").text for t in root.iter(SVG + "text") if t.get("class") == "removed"]
    if listed != removed:
        fail("removed: listed %s, expected %s" % (listed, removed))
    titles = [t.text for t in root.iter(SVG + "title")]
    if not any(t and t.startswith("/ui/added.css\n3,000 bytes embedded") for t in titles):
        fail("no tooltip of /ui/added.css")


def png_pixels(path):
    """The width, height and RGB(A) rows of an 8-bit PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if depth != 8 or colour not in (2, 6):
        raise ValueError("PNG of depth %d, colour type %d" % (depth, colour))
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, bpp, rows


def find_chromium(test):
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("chromium is not installed: the %s test is skipped" % test)
        sys.exit(77)
    return chromium


def run_chromium(chromium, work, args):
    """Headless Chromium with a fresh profile in work; returns its standard output."""
    profile = tempfile.mkdtemp(dir=work, prefix="profile.")
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--hide-scrollbars",
             "--user-data-dir=" + profile]
    if os.getuid() == 0:
        flags.append("--no-sandbox")
    env = dict(os.environ, TMPDIR=profile)
    return subprocess.run([chromium] + flags + args, cwd=work, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=90).stdout.decode()


def measured(chromium, work, name, body, script, width):
    """body in a page of its own with script after it, drawn at width px; the
    text the script leaves in <pre id="measured">."""
    page = os.path.join(work, name)
    with open(page, "w") as f:
        f.write(body + "<pre id=\"measured\"></pre><script>document.getElementById('measured').textContent=("
                + script + ")();</script>")
    dom = run_chromium(chromium, work, ["--window-size=%d,800" % width, "--virtual-time-budget=5000", "--dump-dom",
                                        "file://" + page])
    start = dom.find('<pre id="measured">')
    if start < 0:
        fail("%s: Chromium gave no page" % name)
        return ""
    return html.unescape(dom[start + 19:dom.index("</pre>", start)])


# Every label's drawn width against its rectangle's, as "url: width > room".
LABELS_FIT = """function(){var out=[];document.querySelectorAll('svg text.label, svg text.size, svg text.folder-name')
.forEach(function(t){var box=t.parentNode.querySelector('rect');var b=t.getBBox();
var room=+box.getAttribute('x')+ +box.getAttribute('width')-b.x;
if(b.width>room+0.5)out.push((box.getAttribute('data-url')||t.textContent)+': '+b.width.toFixed(1)+' > '+room.toFixed(1))});
return out.length+' over\\n'+out.join('\\n')}"""


def test_render(check, _serve, work):
    chromium = find_chromium("render")
    svg, _sizes, _removed = build_picture(check, work)
    # The labels as Chromium draws them: each within its rectangle.
    with open(svg) as f:
        inline = f.read().split("?>", 1)[1]
    result = measured(chromium, work, "labels.html", "<!DOCTYPE html><html><body style=\"margin:0\">" + inline,
                      LABELS_FIT, 1300)
    if not result.startswith("0 over"):
        fail("labels wider than their rectangles as drawn: " + result)
    shot = os.path.join(work, "flash.png")
    run_chromium(chromium, work, ["--window-size=1300,640", "--screenshot=" + shot, "file://" + svg])
    if not os.path.exists(shot):
        fail("no screenshot written")
        return
    width, height, bpp, rows = png_pixels(shot)
    colours, coloured = set(), 0
    for line in rows[:560]:
        for x in range(0, min(width, 960) * bpp, bpp):
            pixel = bytes(line[x:x + 3])
            colours.add(pixel)
            if pixel != b"\xff\xff\xff":
                coloured += 1
    if coloured < 0.8 * 960 * min(height, 560):
        fail("the screenshot is blank: %d coloured pixels in the map" % coloured)
    if len(colours) < 8:
        fail("the screenshot shows %d colours, fewer than the content types and outlines" % len(colours))


class Overview(html.parser.HTMLParser):
    """The row ids and first-cell texts of the table, and the links of the picture."""

    def __init__(self):
        super().__init__()
        self.rows, self.links, self.depth, self.row, self.cell, self.svg_before_table = {}, [], 0, None, None, None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "svg":
            self.depth += 1
            if self.svg_before_table is None:
                self.svg_before_table = True
        elif tag == "table" and a.get("id") == "resources" and self.svg_before_table is None:
            self.svg_before_table = False
        elif tag == "a" and self.depth and a.get("href", "").startswith("#"):
            self.links.append([a["href"][1:], None])
        elif tag == "rect" and self.depth and a.get("class") == "resource" and self.links:
            self.links[-1][1] = a.get("data-url")
        elif tag == "tr" and a.get("id"):
            self.row, self.cell = a["id"], ""
            self.rows[self.row] = None

    def handle_endtag(self, tag):
        if tag == "svg":
            self.depth -= 1
        elif tag == "td" and self.row is not None and self.rows[self.row] is None:
            self.rows[self.row] = self.cell
        elif tag == "tr":
            self.row = None

    def handle_data(self, data):
        if self.row is not None and self.rows.get(self.row) is None:
            self.cell += data


def overview_of(serve, work, args):
    """The overview page of pagestow-serve on args, or None."""
    if not os.path.exists(serve):
        print("pagestow-serve is not built: the overview test is skipped")
        sys.exit(77)
    env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"))
    server = subprocess.Popen([serve, "--port", "0"] + args, cwd=work, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
    try:
        base = None
        for _ in range(200):
            line = server.stdout.readline().decode()
            if not line:
                break
            if line.startswith("serving ") and " on http://" in line:
                # The server's root: the line names the site's own page under it.
                base = re.match(r"http://[^/]+/", line.split(" on ")[1]).group(0)
                break
        if not base:
            fail("pagestow-serve did not say where it serves")
            return None
        return urllib.request.urlopen(base + "_pagestow/", timeout=30).read().decode()
    finally:
        server.send_signal(signal.SIGINT)
        try:
            server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        server.stdout.close()


def test_overview(_check, serve, work):
    args = make_site(os.path.join(work, "site"), 7)
    page = overview_of(serve, work, ["--"] + args)
    if page is None:
        return
    parsed = Overview()
    parsed.feed(page)
    if parsed.svg_before_table is not True:
        fail("the picture is not above the table")
    if len(parsed.links) != 520:
        fail("%d links in the picture for 520 resources" % len(parsed.links))
    for target, url in parsed.links:
        if target not in parsed.rows:
            fail("a rectangle links to #%s, which is no row" % target)
        elif parsed.rows[target] != url:
            fail("the rectangle of %s links to the row of %s" % (url, parsed.rows[target]))
    start = page.index("<svg")
    root = ET.fromstring(page[start:page.index("</svg>", start) + 6])
    # The sizes from the manifest of pagestow-check on the same arguments.
    result = run([_check, "--no-report", "--manifest", "sizes.json", "--"] + args, work)
    if result.returncode != 0:
        fail("pagestow-check on the site: %s" % result.stdout.decode())
    with open(os.path.join(work, "sizes.json")) as f:
        sizes = {r["url"]: r["embedded_size"] for r in json.load(f)["resources"]}
    check_geometry(root, sizes, "the overview's picture")


# The page's width and, for each box wider than it shows, whether it scrolls.
PAGE_WIDTH = """function(){var d=document.documentElement,out=['page '+d.scrollWidth+' in '+window.innerWidth];
var t=document.getElementById('resources'),box=t.parentNode,style=getComputedStyle(box);
out.push('table '+Math.round(t.getBoundingClientRect().right)+', its box '+Math.round(box.getBoundingClientRect().right)+
' scrolls '+(box.scrollWidth>box.clientWidth?style.overflowX:'no'));
var cut=0;document.querySelectorAll('#resources td').forEach(function(c){
if(c.scrollWidth>c.clientWidth+1&&!c.querySelector('[title]')&&!c.title)cut++});
out.push('cells cut without a tooltip '+cut);return out.join('\\n')}"""


def test_width(_check, serve, work):
    """The overview of a folder of 117 files of long names, in Chromium at 1,280 px."""
    chromium = find_chromium("width")
    site = os.path.join(work, "site")
    rng = random.Random(11)
    words = ["inflate", "keyboard", "localization", "websocket", "display", "framebuffer", "clipboard", "settings"]
    for i in range(117):
        folder = rng.choice(["app/", "app/images/icons/", "core/util/", "core/decoders/", "include/", "utils/",
                             "vendor/pako/lib/zlib/", "vendor/browser-es-module-loader/dist/", ""])
        name = "%s%s_%s_%d.%s" % (folder, rng.choice(words), rng.choice(words), i, rng.choice(["js", "html", "css", "svg"]))
        os.makedirs(os.path.join(site, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(site, name), "w") as f:
            f.write("x" * int(rng.paretovariate(1.0) * 300))
    with open(os.path.join(site, "index_of_the_application_with_a_long_name.html"), "w") as f:
        f.write("<pre>\n  an indented line that compaction changes</pre>\n")
    page = overview_of(serve, work, [site])
    if page is None:
        return
    result = measured(chromium, work, "overview.html", page.replace("</body></html>", ""), PAGE_WIDTH, 1280)
    print(result)
    lines = result.splitlines()
    if len(lines) != 3:
        fail("no measure of the overview: %r" % result)
        return
    page_width, window = (int(v) for v in lines[0].split()[1::2])
    if page_width > window:
        fail("the overview is %d px wide in a window of %d px" % (page_width, window))
    table, box, scrolls = lines[1].split()[1].rstrip(","), lines[1].split()[4], lines[1].split()[-1]
    if scrolls not in ("no", "auto", "scroll"):
        fail("the table is wider than its box, which does not scroll: " + lines[1])
    if int(box) > window:
        fail("the table's box ends at %s px, past the window's %d" % (box, window))
    if lines[2] != "cells cut without a tooltip 0":
        fail(lines[2])


def main():
    mode, check, serve = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="treemap.")
    os.mkdir(os.path.join(work, "tmp"))
    try:
        {"picture": test_picture, "render": test_render, "overview": test_overview,
         "width": test_width}[mode](check, serve, work)
        left = os.listdir(os.path.join(work, "tmp"))
        if left:
            fail("left in the temporary directory: %s" % left)
    finally:
        # The one directory made above, never a path given from outside.
        if os.path.isdir(work) and not os.path.islink(work):
            shutil.rmtree(work)
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("all %s checks passed" % mode)


if __name__ == "__main__":
    main()
