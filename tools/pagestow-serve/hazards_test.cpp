// Unit tests of the hazard scans: one row per page text and the warnings it gives.
#include "pagestow-serve/hazards.h"

#include <gtest/gtest.h>

namespace {

// Both scans share this signature, so one helper serves both tables. The vector is new on each
// call, since the scanners append to what they are given, and the hazards are compared as finished
// text, line number included.
std::vector<std::string> scan(void (*scanner)(std::string_view, const std::string&, std::vector<hazard>&),
                              std::string_view bytes) {
  std::vector<hazard> found;
  scanner(bytes, "p.html", found);
  std::vector<std::string> texts;
  for (const hazard& h : found) texts.push_back(hazard_text(h));
  return texts;
}

// The tail of the expected text, starting at the quote that closes the character and its '('.
const std::string directive_warning = "\" starts an include directive: its last byte, 0x80, reads as a euro sign";

// A warning needs a whole UTF-8 character that ends in 0x80 right before the '('. A lone 0x80 is
// the directive's own sign, and the UTF-8 euro sign holds no 0x80 byte. After \xE4 a three-byte
// character is expected, so \xE4\x80 is too short to count as one.
TEST(Hazards, CharactersWhoseLastByteStartsADirective) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> expected;
  } cases[] = {
      {"一( on line 2", "<p>\n\xE4\xB8\x80(x)</p>", {"p.html:2: the character \"\xE4\xB8\x80(" + directive_warning}},
      {"À(", "\xC3\x80(", {"p.html:1: the character \"\xC3\x80(" + directive_warning}},
      {"a four-byte character", "\xF0\x9F\x98\x80(", {"p.html:1: the character \"\xF0\x9F\x98\x80(" + directive_warning}},
      {"the euro sign of a directive, both ways", "\x80(g:a:b) \xE2\x82\xAC(g:a:b)", {}},
      {"一 not followed by (", "\xE4\xB8\x80 (", {}},
      {"0x80 after ASCII", "a\x80(", {}},
      {"0x80 after a lead byte that wants more", "\xE4\x80(", {}},
      {"0x80 at the end", "\xC3\x80", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(scan_directive_hazards, c.bytes), c.expected) << c.what;
}

TEST(Hazards, WhatCompactionBreaks) {
  // The tail of the attribute warning, after "spans lines"; the <pre> and <textarea> rows spell
  // out their own text.
  const std::string pre = ": compaction drops the indentation of its lines and joins a line that ends in blanks to the next";
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> expected;
  } cases[] = {
      {"plain markup", "<div class=\"a\">\n  <p>x</p>\n</div>\n<script src=\"a.js\"></script>", {}},
      {"<pre> once, <TEXTAREA>", "<p>\n<pre>a</pre><pre>b</pre>\n<TEXTAREA name=x></textarea>",
       {"p.html:2: <pre> in compacted markup: the indentation of its lines is dropped and a line that ends in "
        "blanks is joined to the next; keep such text in a .txt resource",
        "p.html:3: <textarea> in compacted markup: the indentation of its lines is dropped and a line that ends "
        "in blanks is joined to the next; keep such text in a .txt resource"}},
      {"<prefix> is not <pre>", "<prefix>", {}},
      {"a multi-line attribute", "<p>\n<a title='one\n  two' href=\"x\">",
       {"p.html:2: an attribute value of <a> spans lines" + pre}},
      {"a '>' inside a value does not end the tag", "<a title=\"a>b\nc\">", {"p.html:1: an attribute value of <a> spans lines" + pre}},
      {"a // comment ending in blanks", "<script>\nvar a = 1; // one  \nvar b = 2;\n</script>",
       {"p.html:2: a \"//\" comment in an inline script ends in blanks: compaction joins the next line into the "
        "comment"}},
      {"a // comment without blanks", "<script>\n// one\nvar b = 2;\n</script>", {}},
      {"blanks after // on the script's last line", "<script>\nx(); // done \n</script>", {}},
      {"quotes in a script are no attributes", "<script>\nif (a<b) s = \"x\";\nt = 'y\n';</script>", {}},
      {"a style sheet is skipped", "<style>a<b{content:\"\n\"}</style>", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(scan_markup_hazards, c.bytes), c.expected) << c.what;
}

TEST(Hazards, IncludeFilesCountInsideTheirComments) {
  // The result is as long as the input: the outer <pre> becomes five blanks and the x one, while
  // line breaks stay. A comment that is never closed runs to the end.
  EXPECT_EQ(comment_bodies("<pre>\n<!-- a <pre> -->\r\nx<!-- b"), "     \n<!-- a <pre> -->\r\n <!-- b");
  std::vector<hazard> found;
  scan_markup_hazards(comment_bodies("Keep <pre> out.\n<!-- form\n<textarea>\n-->\n"), "p.html", found);
  // Stops the test here when nothing was found, since the next lines read found[0].
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 3);
  EXPECT_EQ(found[0].what.substr(0, 10), "<textarea>");
}

}  // namespace
