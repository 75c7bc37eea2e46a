// Unit tests of what pages and style sheets load: one row per text, its loads
// shown as "by url", and URLs resolved as a browser resolves them.
#include "helperlib/page_loads.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// The loads as "by url; ", each url checked to be the bytes at its place.
std::string shown(std::string_view bytes, const std::vector<page_load>& loads) {
  std::string s;
  for (const page_load& l : loads) {
    // The scanners record the offset and the text of a URL separately, so this ties the two
    // together: a wrong start would still print a plausible URL but fails here. The check doesn't
    // stop the loop, so the whole list is still built for the comparison.
    EXPECT_EQ(bytes.substr(l.at, l.url.size()), l.url);
    s += std::string(l.by) + " " + std::string(l.url) + "; ";
  }
  return s;
}

// Loads are expected in document order, and an empty expected text means that nothing may be
// found. 'shortcut icon' counts through its second token, apple-touch-icon through its "-icon"
// ending. The script and comment row rests on tokenize_markup, since markup_loads looks only at
// the tags it is given.
TEST(PageLoads, WhatAPageLoads) {
  const struct {
    std::string bytes;
    std::string expected;
    // The href of the first base element; it is reported apart and leaves the URLs in expected as
    // written.
    std::string base;
  } cases[] = {
      {"<script src=a.js></script><IMG SRC='b.png'><iframe src=\"f.html\"><video src=v.mp4><audio src=a.ogg>"
       "<picture><source src=s.webp></picture>",
       "<script src> a.js; <img src> b.png; <iframe src> f.html; <video src> v.mp4; "
       "<audio src> a.ogg; <source src> s.webp; ", ""},
      {"<link rel=stylesheet href=a.css><link rel='shortcut icon' href=i.ico><link rel=apple-touch-icon href=t.png>"
       "<link rel=manifest href=m.json><link href=p.js rel=preload as=script><link rel=canonical href=c.html>",
       "<link href> a.css; <link href> i.ico; <link href> t.png; <link href> m.json; "
       "<link href> p.js; ", ""},
      // Navigation, and src or href where they load nothing
      {"<a href=x.html><form action=f.cgi><link href=n.css><input src=i.png><div src=d.png>", "", ""},
      {"<base href=/ui/><base href=/other/><img src=a.png>", "<img src> a.png; ", "/ui/"},
      {"<style>@import \"i.css\"; b { background: url( 'b.png' ) }</style><p style=\"background:url(p.png)\">",
       "@import i.css; url() b.png; url() p.png; ", ""},
      // Inside a script or a comment nothing is loaded
      {"<script>document.write('<img src=x.png>')</script><!-- <img src=y.png> -->", "", ""},
  };
  for (const auto& c : cases) {
    std::vector<page_load> loads;
    std::string base;
    markup_loads(c.bytes, tokenize_markup(c.bytes), loads, base);
    EXPECT_EQ(shown(c.bytes, loads), c.expected) << show(c.bytes);
    EXPECT_EQ(base, c.base) << show(c.bytes);
  }
}

// After @import, url( is read again as code, so j.css is shown by "url()" and not by "@import". In
// myurl( the letter before the u rules out a match, and @importer fails on the letter after
// "import". The ( in url(var(--x)) drops that value, and scanning goes on to find ok.png. A
// backslash skips the next byte, so the escaped quote doesn't end the string and stays in the URL
// as written.
TEST(PageLoads, WhatAStyleSheetLoads) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"a{background:url(a.png)}b{src:URL(\"b.woff\") format('woff')}", "url() a.png; url() b.woff; "},
      {"@import 'i.css';@import url(j.css) screen;@IMPORT \"k.css\";", "@import i.css; url() j.css; @import k.css; "},
      {"/* url(c.png) */ a{content:\"url(s.png)\"} b{x:myurl(n.png)} @importer 'x';", ""},
      {"a{background:url(  sp.png  )}", "url() sp.png; "},
      {"a{background:url()} b{background:url('open\n", ""},
      {"a{background:url(var(--x))} b{background:url(ok.png)}", "url() ok.png; "},
      {"a{background:url(\"e\\\"q.png\")}", "url() e\\\"q.png; "},
  };
  for (const auto& c : cases) {
    std::vector<page_load> loads;
    css_loads(c.bytes, 0, c.bytes.size(), loads);
    EXPECT_EQ(shown(c.bytes, loads), c.expected) << show(c.bytes);
  }
}

// For "../../../a.png" from /ui/index.html, the first ".." removes ui and the others find nothing
// to remove, which leaves /a.png. "sub/.." ends in a folder, so its slash stays. "?q=1" is empty
// once the query is cut.
TEST(PageLoads, URLsResolveAsABrowserResolvesThem) {
  const struct {
    const char* from;
    const char* url;
    const char* expected;  // nullptr: no path of the site
  } cases[] = {
      {"/index.html", "a.js", "/a.js"},
      {"/ui/app/index.html", "../img/./a.png", "/ui/img/a.png"},
      {"/ui/index.html", "../../../a.png", "/a.png"},
      {"/ui/index.html", "/abs/b.png", "/abs/b.png"},
      {"/ui/", "c.css", "/ui/c.css"},
      {"/a.html", " sp.js\n", "/sp.js"},
      {"/a.html", "x.js?v=3#top", "/x.js"},
      {"/a.html", "my%20file.png", "/my file.png"},
      {"/a.html", "sub/", "/sub/"},
      {"/a.html", "sub/..", "/"},
      {"/a.html", "http://cdn.example/x.js", nullptr},
      {"/a.html", "HTTPS://cdn.example/x.js", nullptr},
      {"/a.html", "//cdn.example/x.js", nullptr},
      {"/a.html", "data:image/png;base64,AAAA", nullptr},
      {"/a.html", "blob:x", nullptr},
      {"/a.html", "#frag", nullptr},
      {"/a.html", "?q=1", nullptr},
      {"/a.html", "", nullptr},
      {"/a.html", "{{ icon }}", nullptr},
      {"/a.xsl", "{@url}", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> path = site_path_of(c.from, c.url);
    if (c.expected) {
      EXPECT_EQ(path.value_or("(none)"), c.expected) << c.from << " " << c.url;
    } else {
      // The message is evaluated only when the check fails, which is when path holds a value to
      // print.
      EXPECT_FALSE(path) << c.from << " " << c.url << " gave " << *path;
    }
  }
}

}  // namespace
