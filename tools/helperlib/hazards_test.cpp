// Unit tests of the hazard scans: one row per page text, with the exact
// warnings it gives, and beside each hazard a clean twin that gives none.
#include "helperlib/hazard_report.h"
#include "helperlib/hazards.h"

#include "helperlib/directive_hazards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "helperlib/file_bytes.h"
#include "scratch_files.h"
#include "pagestow/include_expand.h"
#include "pagestow/run_state.h"
#include "pagestow/section.h"

namespace {

// Each hazard becomes its printed line, so one comparison covers position, severity and wording.
// The order of the scan is kept, which makes the expected lists of the tests depend on order.
std::vector<std::string> texts(const std::vector<hazard>& found) {
  std::vector<std::string> out;
  for (const hazard& h : found) out.push_back(hazard_text(h));
  return out;
}

// Scans without an input folder, for rows about markup alone. Rows whose directives need their
// include file call scan_page with the folder as a third argument instead.
std::vector<std::string> markup(std::string_view bytes) { return texts(scan_page(bytes, "p.html")); }

const std::string indentation = "compaction drops the indentation of this line";
const std::string joined = "compaction drops this line break after blanks and joins the next line to this one";
// Ends the warnings about the text of an element. Those about attribute values and script comments
// go without it, so their rows leave it out.
const std::string txt = "; keep such text in a .txt resource";

// The position depends on the kind of loss. Dropped indentation is reported at column 1 of the
// indented line, a joined line at its line break: in "<PRE>a  " the tag takes columns 1 to 5, the
// letter 6 and the blanks 7 and 8, so the break is at 1:9. A script comment is reported where its
// "//" starts. Several places of one sort in one element give one warning, at the first place,
// with the count.
TEST(Hazards, WhereCompactionChangesTheText) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> expected;
  } cases[] = {
      {"plain markup", "<div class=\"a\">\n  <p>x</p>\n</div>\n<script src=\"a.js\"></script>", {}},
      {"an indented <pre>", "<p>\n<pre>\n  x\n</pre>",
       {"p.html:3:1: warning: in the text of <pre> (line 2, column 1), " + indentation + txt}},
      {"a <pre> without indentation", "<p>\n<pre>\nx\ny\n</pre>", {}},
      {"a <PRE> line ending in blanks", "<PRE>a  \nb</PRE>",
       {"p.html:1:9: warning: in the text of <pre> (line 1, column 1), " + joined + txt}},
      {"every element, with its count", "<pre>\n a\n b</pre><pre>\n\tc</pre>",
       {"p.html:2:1: warning: in the text of <pre> (line 1, column 1), " + indentation + " (2 places)" + txt,
        "p.html:4:1: warning: in the text of <pre> (line 3, column 9), " + indentation + txt}},
      {"an empty textarea", "<textarea id=\"clip\" rows=5></textarea>", {}},
      {"a textarea of blanks only", "<textarea>\n    </textarea>", {}},
      {"textarea text without indentation", "<textarea>one\ntwo</textarea>", {}},
      {"textarea text with indentation", "<textarea>one\n  two</textarea>",
       {"p.html:2:1: warning: in the text of <textarea> (line 1, column 1), " + indentation + txt}},
      {"a textarea's text holds no elements", "<textarea><pre>\n x</pre></textarea>",
       {"p.html:2:1: warning: in the text of <textarea> (line 1, column 1), " + indentation + txt}},
      {"<prefix> is not <pre>", "<prefix>\n  x</prefix>", {}},
      {"an XML element <pre/> has no text", "<pre/>\n  <x/>", {}},
      {"a multi-line attribute value", "<p>\n<a title='one\n  two' href=\"x\">",
       {"p.html:3:1: warning: in the value of the attribute title of <a> (line 2, column 1), " + indentation}},
      {"a multi-line value without indentation", "<a title=\"one\ntwo\">", {}},
      {"lists of tokens keep their meaning", "<path class='a\n  b' D=\"M0 0  \n  L1 1\" style=\"a:b;\n  c:d\"/>", {}},
      {"an event handler's lines are joined",
       "<button onclick=\"a()  \nb()\">",
       {"p.html:1:23: warning: in the value of the attribute onclick of <button> (line 1, column 1), " + joined}},
      {"a '>' inside a value does not end the tag", "<a title=\"a>b \nc\">",
       {"p.html:1:15: warning: in the value of the attribute title of <a> (line 1, column 1), " + joined}},
      {"a comment's text is never shown", "<!-- <pre>\n  x</pre> -->\n<p>", {}},
      {"a // comment ending in blanks", "<script>\nvar a = 1; // one  \nvar b = 2;\n</script>",
       {"p.html:2:12: warning: a \"//\" comment in an inline script ends in blanks: compaction joins the next "
        "line into the comment"}},
      {"a // comment without blanks", "<script>\n// one\nvar b = 2;\n</script>", {}},
      {"blanks after // on the script's last line", "<script>\nx(); // done \n</script>", {}},
      {"// inside a string", "<script>\nvar u = \"http://x/\";  \nvar b = 2;\n</script>", {}},
      {"// inside a template and a regular expression",
       "<script>\nvar t = `a\n// b  \nc`; var r = /\\/\\/ x  /;\nvar s = a / b; // c  \nd();</script>",
       {"p.html:5:16: warning: a \"//\" comment in an inline script ends in blanks: compaction joins the next "
        "line into the comment"}},
      {"// inside a block comment", "<script>/* see http://x/  \n*/ f();</script>", {}},
      {"quotes in a script are no attributes", "<script>\nif (a<b) s = \"x\";\nt = 'y\n  ';</script>", {}},
      {"a style sheet is skipped", "<style>a<b{content:\"\n  \"}</style>", {}},
  };
  // An empty expected list is a check too: the scan must stay silent on that row. EXPECT rather
  // than ASSERT lets the remaining rows run after a failure.
  for (const auto& c : cases) EXPECT_EQ(markup(c.bytes), c.expected) << c.what;
}

TEST(Hazards, IncludeFilesCountInsideTheSectionsUsed) {
  const std::string file = "Keep <pre>\n  out.\n<!-- form\n<textarea>\n  x</textarea>-->\n<!-- other <pre>\n  y</pre>-->\n";
  // The result is as long as the file. Bytes outside the wanted section become '\0' and line
  // breaks stay, so a position in it is also the position in the file. "Keep <pre>" gives 10 zero
  // bytes, "<!-- form" gives 9 and the closing "-->" gives 3.
  const std::string bodies = section_bodies(file, {"form"});
  EXPECT_EQ(show(bodies), show(std::string(10, '\0') + "\n" + std::string(6, '\0') + "\n" + std::string(9, '\0') +
                               "\n<textarea>\n  x</textarea>" + std::string(3, '\0') + "\n" + std::string(16, '\0') +
                               "\n" + std::string(12, '\0') + "\n"));
  EXPECT_EQ(markup(bodies), (std::vector<std::string>{
                                "p.html:5:1: warning: in the text of <textarea> (line 4, column 1), " + indentation + txt}));
  // A section named by a longer text matches; "---->" does not end it.
  EXPECT_EQ(section_bodies("<!-- ab x--->y-->", {"abc"}), std::string(7, '\0') + " x--->y" + std::string(3, '\0'));
  // The match runs one way. A section "ab" answers a request for "abc", but not one for the
  // shorter "a", so all 12 bytes are blanked.
  EXPECT_EQ(section_bodies("<!-- ab x-->", {"a"}), std::string(12, '\0'));
}

// The bytes the checks look at in an include file are the bytes the expanding
// read copies from it, in place (line breaks are kept everywhere for the lines).
TEST(Hazards, SectionBodiesHoldWhatTheExpandingReadCopies) {
  // The text with a zero byte is built with its length, 26, because a string made from the bare
  // literal would stop at that byte and lose the second section.
  const std::string includes[] = {
      "<!-- head\n  <b>x</b>\n-->\n<!-- foot y -->",
      "<!-- head a--->b-->c<!-- head -->d-->",
      "<!-- other x -- y > z --><!-- head\tq-x--x>--><!-- h w-->",
      "<!--head-->tail<!-- head x--",
      std::string("<!-- head x\0<!-- head y-->", 26),
      "<x <!x <!-<!-- HEAD\r\n  v\r\n-->",
  };
  // Applied to both sides before they are compared: section_bodies keeps the line breaks and zero
  // bytes of the parts it leaves out, while the copy holds nothing for them. A difference in line
  // breaks alone therefore does not show in this test.
  auto without_breaks_and_nul = [](std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\0' || c == '\n' || c == '\r'; }), s.end());
    return s;
  };
  for (const std::string& include : includes) {
    // "h" is shorter and "header" longer than the "head" of the includes, so both directions of
    // the prefix match are tried.
    for (const char* section : {"head", "h", "foot", "header"}) {
      std::string copied(include.size(), '\0');
      unsigned char* start = reinterpret_cast<unsigned char*>(&copied[0]);
      unsigned char* cursor = start;
      // scan_sections moves cursor past what it writes, so the distance from start is the length
      // copied. The last argument is the end of the buffer.
      scan_sections(reinterpret_cast<const unsigned char*>(include.data()), include.size(), section, cursor,
                    start + copied.size());
      copied.resize(static_cast<std::size_t>(cursor - start));
      const std::string bodies = section_bodies(include, {section});
      // Must hold before the loop, which uses an index into bodies to read include as well.
      ASSERT_EQ(bodies.size(), include.size());
      for (std::size_t i = 0; i < bodies.size(); ++i) {
        // A byte that is kept must stand at its own offset, or the lines and columns reported for
        // an include file would be wrong.
        if (bodies[i] != '\0') {
          EXPECT_EQ(bodies[i], include[i]) << show(include) << " at " << i;
        }
      }
      EXPECT_EQ(show(without_breaks_and_nul(bodies)), show(without_breaks_and_nul(copied)))
          << show(include) << " / " << section;
    }
  }
}

// A span starts at the first byte of the euro sign and ends one past the ')'. In the first row the
// sign takes bytes 1 to 3 and the ')' is byte 17, which gives "1 18". A ')' closes a directive
// only after two colons, so "g) a" is a whole command; later colons belong to the section, as in
// "b:c". An open directive runs to the end of the text with its three fields empty. Literals are
// split before a digit because a hex escape would take it in.
TEST(Hazards, DirectivesAsTheExpandingReadFindsThem) {
  const struct {
    std::string bytes;
    std::vector<std::string> expected;  // start, end, closed, command, file, section
  } cases[] = {
      {"A\xE2\x82\xAC(g:p.html:top)B", {"1 18 closed g p.html top"}},
      {"\x80(grep:a:b:c)", {"0 13 closed grep a b:c"}},
      {"Price \xE2\x82\xAC" "5 \x80 x", {}},
      {"\x80\x80(g:a:b)", {"1 9 closed g a b"}},
      {"ab\x80(g:a:b", {"2 9 open   "}},
      {"\x80(g) a: b: c)", {"0 13 closed g) a  b  c"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const directive_span& d : find_directives(c.bytes))
      got.push_back(std::to_string(d.start) + " " + std::to_string(d.end) + (d.closed ? " closed " : " open ") +
                    d.command + " " + d.file + " " + d.section);
    EXPECT_EQ(got, c.expected) << show(c.bytes);
  }
}

// The directives found here, held against the tool's own expanding read: each
// closed one replaced by its section, everything from an open one on dropped,
// must give the bytes the read gives.
TEST(Hazards, DirectivesAgreeWithTheExpandingRead) {
  scratch_dir dir;
  const std::string parts = "<!-- top\nTop bar\n-->\n<!-- foot Bottom-->";
  write_file(dir / "parts.html", parts);
  // The settings hold a view, not a copy, so this string has to live as long as the run is used.
  const std::string input_dir = dir.path;
  run_state run;
  run.settings.input_dir = std::string_view(input_dir);
  const std::string inputs[] = {
      "A\xE2\x82\xAC(g:parts.html:top)B",
      "A\x80(GREP:parts.html:foot)B",
      "Price \xE2\x82\xAC" "5 and \x80 alone",
      "\x80\x80(g:parts.html:foot)\xE2\x82\xAC\xE2\x82\xAC(g:parts.html:foot)",
      "\xC4\x80(g:parts.html:foot)",
      "ab\x80",
      "ab\xE2\x82\xAC(g:parts.html:top",
      "\x80(g:parts.html:top:x)\x80(g:parts.html:top\nmore)",
      "\x80(g:parts.html:top)x)",
      "\x80(g:parts.html:\x80(g:parts.html:top))",
      "<p>\xE2\x82\xAC(g:parts.html:banner\n<p>lost</p>\n<p>(x)</p>\n",
      "x\xE2\x82(g:parts.html:top)\xE2",
  };
  // Gets the expected text from scan_sections, so the prefix match applies here as well: the
  // section "top:x" gives the text of "top". A section that is not there leaves cursor at start
  // and gives an empty text.
  auto section_text = [&](const std::string& section) {
    std::string body(parts.size() + 1, '\0');
    unsigned char* start = reinterpret_cast<unsigned char*>(&body[0]);
    unsigned char* cursor = start;
    scan_sections(reinterpret_cast<const unsigned char*>(parts.data()), parts.size(), section, cursor,
                  start + body.size());
    return body.substr(0, static_cast<std::size_t>(cursor - start));
  };
  auto ends_with = [](const std::string& s, std::string_view tail) {
    // The size is compared first, as the subtraction would wrap around for a text shorter than the
    // tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  for (const std::string& input : inputs) {
    std::string expected;
    std::size_t copied = 0;
    bool open = false;
    // Here copied is the first input byte not yet dealt with. Each step adds the plain text before
    // the directive and moves past it, which needs the spans in ascending order without overlap.
    for (const directive_span& d : find_directives(input)) {
      expected += input.substr(copied, d.start - copied);
      copied = d.end;
      // An open directive takes the rest of the input, so neither a section nor the remaining text
      // is added after it: "ab" followed by an unclosed directive gives just "ab".
      open = !d.closed;
      if (!open) expected += section_text(d.section);
    }
    if (!open) expected += input.substr(copied);
    // A euro sign that is the last thing read is dropped as well.
    for (std::string_view euro : {std::string_view("\x80"), std::string_view("\xE2\x82\xAC")})
      if (!open && ends_with(input, euro)) {
        // The tail of the input was copied last, so cutting its length removes exactly the euro
        // sign: "ab" and 0x80 give "ab". One sign is cut, even where another stands before it.
        expected.resize(expected.size() - euro.size());
        break;
      }

    // The read takes a stream, so the input goes through a temporary file, opened in binary mode
    // and removed when closed. The rewind is needed to go from writing to reading, and to start at
    // the first byte.
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fwrite(input.data(), 1, input.size(), stream);
    std::rewind(stream);
    std::string destination(4096, '\0');
    // The item size is 1, so n counts bytes. The buffer is far larger than these inputs expand to,
    // and what lies after the first n bytes is not compared.
    std::size_t n = read_expanded(run, reinterpret_cast<unsigned char*>(&destination[0]), 1, destination.size(), stream);
    std::fclose(stream);
    EXPECT_EQ(show(destination.substr(0, n)), show(expected)) << show(input);
  }
}

// Sizes and columns count bytes. A directive's size includes its euro sign and its ')': for the
// forgotten ')' that is 23 bytes on the first line, 8 on the second, 6 on the third and 2 line
// breaks, so 39. For a character ending in 0x80 the warning stands at the start of the character,
// but the size counts from the 0x80 byte: "(note)</p>" with its line break and that byte makes 12.
TEST(Hazards, DirectivesThatDoNotDoWhatTheySeem) {
  scratch_dir dir;
  write_file(dir / "parts.html", "<!-- head\n<title>x</title>\n-->\n<!-- banner <b>B</b>-->\n");
  // The middle of the message, between the character found and what becomes of the text after it.
  const std::string taken = "\" starts an include directive: its last byte, 0x80, reads as a euro sign; ";
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> expected;
  } cases[] = {
      {"closed directives of known sections", "<p>\n\xE2\x82\xAC(g:parts.html:head)\x80(G:parts.html:BANNER)</p>", {}},
      {"an unknown section",
       "<p>\n  \xE2\x82\xAC(g:parts.html:haed)",
       {"a.html:2:3: warning: the section \"haed\" is not in parts.html: the include directive expands to nothing"}},
      {"a forgotten ')'",
       "\xE2\x82\xAC(g:parts.html:banner\n<p>x</p>\n<p>(y)</p>",
       {"a.html:1:1: warning: include directive running over a line break, as when its ')' is forgotten: it "
        "takes the 39 bytes up to the ')' at line 3, column 6"}},
      {"'<' in a field", "\x80(g:parts.html:banner<b>)",
       {"a.html:1:1: warning: include directive holding '<', as when its ')' is forgotten: it takes the 25 "
        "bytes up to the ')' at line 1, column 25"}},
      {"never closed", "<p>\n\x80(g:parts.html:head",
       {"a.html:2:1: warning: include directive without its ')': it is never closed, so the rest of the file "
        "(19 bytes) is dropped"}},
      {"a character that ends in 0x80", "<p>\n\xE4\xB8\x80(note)</p>\n",
       {"a.html:2:1: warning: the character \"\xE4\xB8\x80(" + taken +
        "it is never closed, so the rest of the file (12 bytes) is dropped"}},
      {"a four-byte character, closed later", "\xF0\x9F\x98\x80(a:b:c)",
       {"a.html:1:1: warning: the character \"\xF0\x9F\x98\x80(" + taken +
        "it takes the 8 bytes up to the ')' at line 1, column 11"}},
      {"0x80 after ASCII is the euro sign it means", "a\x80(g:parts.html:head)", {}},
      {"a euro sign without '('", "\xE4\xB8\x80 ( \xE2\x82\xAC 5", {}},
  };
  for (const auto& c : cases) {
    // The folder lets the scan look up the named sections in parts.html, which the misspelt "haed"
    // row depends on.
    EXPECT_EQ(texts(scan_page(c.bytes, "a.html", dir.path)), c.expected) << c.what;
  }
}

TEST(Hazards, ListingShowsTheLineAndTheColumn) {
  std::vector<hazard> found = scan_page("<p>\n\t<pre>a  \nb</pre>", "p.html");
  ASSERT_EQ(found.size(), 1u);
  // The line under the quoted one repeats its tab, so the caret stays below the right place at any
  // tab width. The tab and 8 spaces fill columns 1 to 9 and the caret marks column 10, the line
  // break.
  EXPECT_EQ(hazard_listing(found[0]),
            "p.html:2:10: warning: in the text of <pre> (line 2, column 2), " + joined + txt + " [compacted-text]" +
                "\n    2 | \t<pre>a  \n      | \t        ^\n");
  // No line is set, so the listing has the file name without a position and quotes nothing.
  hazard note;
  note.file = "a.css";
  note.what = "GZIP makes it no smaller";
  note.note = true;
  note.kind = "gzip-no-smaller";
  EXPECT_EQ(hazard_listing(note), "a.css: note: GZIP makes it no smaller [gzip-no-smaller]\n");
  // The report starts with the two listings, and cutting off their lengths leaves the summary. The
  // number of resources is the one passed in, not derived from the hazards.
  EXPECT_EQ(hazards_report({found[0], note}, 2).substr(hazard_listing(found[0]).size() + hazard_listing(note).size()),
            "2 resources, 1 warning, 1 note\n");
}

// Each warning carries the kind of the scan that found it; the kinds are names
// a user types: lower case and hyphens, each once.
TEST(Hazards, EachWarningNamesItsKind) {
  scratch_dir dir;
  write_file(dir / "parts.html", "<!-- head x -->");
  const std::string page =
      "\xE4\xB8\x80(a:b:c)\n\x80(g:parts.html:haed)\n\x80(g:parts.html:head\n<pre>\n  x</pre>\n"
      "<a title=\"a\n  b\">\n<script>\nf(); // c \ng();\n</script>\n\x80(g:parts.html:head";
  std::vector<std::string> kinds;
  for (const hazard& h : scan_page(page, "a.html", dir.path)) kinds.push_back(h.kind + " " + std::to_string(h.line));
  EXPECT_EQ(kinds, (std::vector<std::string>{"accidental-directive 1", "missing-section 2", "runaway-directive 3",
                                             "compacted-text 5", "compacted-attribute 7", "joined-script-comment 9",
                                             "unclosed-directive 12"}));
  std::vector<std::string> seen;
  for (const hazard_scan& row : hazard_scans()) {
    const std::string kind = row.kind;
    // The test for an empty name comes first, because front() and back() may not be called on an
    // empty string.
    EXPECT_TRUE(!kind.empty() && kind.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") == std::string::npos &&
                kind.front() != '-' && kind.back() != '-')
        << kind;
    // Counted before the kind is added, so a repeated kind is found at its second row.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kind), 0) << kind;
    seen.push_back(kind);
  }
}

// The lines of text between the line that is start and the next line that
// begins with end_prefix (or the end).
std::vector<std::string> lines_between(const std::string& text, const std::string& start, const std::string& end_prefix) {
  std::vector<std::string> lines;
  // The line breaks around start make it match whole lines only; start itself may span several
  // lines, such as a table's head. On the first line of text it is not found.
  std::size_t at = text.find("\n" + start + "\n");
  if (at == std::string::npos) return lines;
  // Skips start and the two line breaks around it, to the first character of the next line.
  at += start.size() + 2;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.compare(0, end_prefix.size(), end_prefix) == 0) break;
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Each search goes on after the text just put in, so a replacement is not read again.
// "missing\-section" becomes "missing-section".
std::string unescaped_roff(std::string line) {
  for (const auto& [escape, plain] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(aq", "'"}})
    for (std::size_t k = line.find(escape); k != std::string::npos; k = line.find(escape, k + plain.size()))
      line.replace(k, escape.size(), plain);
  return line;
}

// The lists of warnings in the documentation are the table of scans: each
// kind with its description, in the table's order.
TEST(Hazards, TheDocumentationListsEveryKind) {
  std::vector<std::string> expected, markdown, manual;
  for (const hazard_scan& row : hazard_scans()) expected.push_back(std::string(row.kind) + ": " + row.description);

  std::string check_md;
  ASSERT_TRUE(read_file(std::string(PAGESTOW_DOC_DIR) + "/check.md", check_md));
  // No line holds a line break, so this end prefix matches nothing; the loop ends the table itself
  // at the first empty line.
  for (const std::string& line : lines_between(check_md, "| Kind | What it warns about |\n|---|---|", "\n")) {
    if (line.empty()) break;
    const std::size_t tick = line.find("` | ");
    ASSERT_TRUE(line.compare(0, 3, "| `") == 0 && tick != std::string::npos && line.size() > tick + 6 &&
                line.compare(line.size() - 2, 2, " |") == 0)
        << line;
    // In "| `ab` | cd |" tick is 5 and the size 13: the kind is the 2 characters from 3, the
    // description the 13 - 5 - 6 = 2 characters from 9. The 6 are the separator's 4 and the
    // ending's 2. The assertion before this keeps the subtraction from wrapping around.
    markdown.push_back(line.substr(3, tick - 3) + ": " + line.substr(tick + 4, line.size() - tick - 6));
  }
  EXPECT_EQ(markdown, expected) << "doc/check.md";

  std::string page;
  ASSERT_TRUE(read_file(std::string(PAGESTOW_DOC_DIR) + "/pagestow-check.1.in", page));
  const std::vector<std::string> section = lines_between(page, ".SH WARNINGS", ".SH ");
  // Written as a sum because size() - 2 would wrap around for a section of fewer than two lines.
  for (std::size_t k = 0; k + 2 < section.size(); ++k) {
    // An entry is three lines: ".TP", ".B" with the kind, and the description, which must fit on
    // one line. Other lines are passed over.
    if (section[k] != ".TP" || section[k + 1].compare(0, 3, ".B ") != 0) continue;
    std::string description = unescaped_roff(section[k + 2]);
    // The manual ends a description with a full stop, which the table of scans does not have.
    if (!description.empty() && description.back() == '.') description.pop_back();
    manual.push_back(unescaped_roff(section[k + 1].substr(3)) + ": " + description);
  }
  EXPECT_EQ(manual, expected) << "doc/pagestow-check.1.in";
}

}  // namespace
