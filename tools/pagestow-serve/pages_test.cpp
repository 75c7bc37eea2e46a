// Unit tests of the pages pagestow-serve writes itself.
#include "pagestow-serve/pages.h"

#include <gtest/gtest.h>

#include "helperlib/hazard_report.h"

namespace {

// Checks that the body comes back whole apart from the inserted script, by comparing complete
// strings.
TEST(Pages, ScriptGoesBeforeTheLastClosingBody) {
  EXPECT_EQ(with_script("<body>a</body></html>", "S"), "<body>aS</body></html>");
  // Two closing tags in different letter cases: the script must go before the second, which a
  // search from the front would miss.
  EXPECT_EQ(with_script("<body></BODY>x</Body>", "S"), "<body></BODY>xS</Body>");
  EXPECT_EQ(with_script("<p>no body", "S"), "<p>no bodyS");
  // One character short of the closing tag, at the very end: it must not match, so the script is
  // appended.
  EXPECT_EQ(with_script("</body", "S"), "</bodyS");
}

// A page a window shows gets the reload script; a fragment fetched by a
// page's script, a stylesheet or a worker does not.
TEST(Pages, ScriptOnlyWhereAWindowShowsThePage) {
  // With no header the value plays no part, and the answer is yes.
  EXPECT_TRUE(shows_in_window(false, ""));
  for (const char* dest : {"document", "iframe", "frame", "Document"}) EXPECT_TRUE(shows_in_window(true, dest)) << dest;
  // The names are compared whole, so "documents" fails although it begins with "document". The
  // empty string here is a header that was sent without a value.
  for (const char* dest : {"empty", "", "script", "style", "worker", "object", "embed", "documents"})
    EXPECT_FALSE(shows_in_window(true, dest)) << dest;
}

// Covers the named characters and the limits of the control range. The tab and line ends stay,
// byte 1 turns into the four characters \x01, and byte 127 and the two bytes of a UTF-8 letter
// pass unchanged.
TEST(Pages, EscapesMarkupAndControlBytes) {
  EXPECT_EQ(html_escape("a<b>&\"c\"\r\n\t\x01\x7f\xc3\xa4"), "a&lt;b&gt;&amp;&quot;c&quot;\r\n\t\\x01\x7f\xc3\xa4");
}

// The site keeps its default ok and an empty reader_error, which leads failure_page to the branch
// with the run's status.
TEST(Pages, FailureShowsTheOutputAndStatus) {
  site s;
  s.started = true;
  s.exit_status = 1;
  s.output = "pagestow 1.12\npagestow: a.html: unknown <include> cmd: x";
  std::string page = failure_page(s, "<script>R</script>");
  EXPECT_NE(page.find("<span id=\"status\">exit status 1</span>"), std::string::npos) << page;
  // The line break in the output must survive, while the angle brackets are escaped.
  EXPECT_NE(page.find("<pre id=\"output\">pagestow 1.12\npagestow: a.html: unknown &lt;include&gt; cmd: x</pre>"),
            std::string::npos)
      << page;
  // The script has to arrive unescaped and stand directly before the closing body tag.
  EXPECT_NE(page.find("<script>R</script></body>"), std::string::npos);
}

// The request carries markup in its query, so the test fails if it reaches the page unescaped.
TEST(Pages, DeviceDownNamesTheAddressRequestAndError) {
  std::string page = device_down_page("http://10.0.0.2:81/api", "POST /set?a=<1>", "Could not establish connection");
  EXPECT_NE(page.find("forwarded <code>POST /set?a=&lt;1&gt;</code> to <code id=\"device\">http://10.0.0.2:81/api</code>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<pre id=\"error\">Could not establish connection</pre>"), std::string::npos) << page;
}

// A site of two resources, as build_site makes them.
site two_resources() {
  site s;
  s.ok = true;
  s.started = true;
  s.exit_status = 0;
  served_resource a;
  a.request_path = "/index.html";
  a.name = "index.html";
  // 1000 bytes against the 900 embedded below give 100 saved and a share of 90%.
  a.source_size = 1000;
  a.generated.url = "index.html";
  a.generated.servlet = "page";
  a.generated.flags = "(FLAG_A|FLAG_B)|(0)";
  a.generated.bytes = std::string(900, 'x');
  // The second name holds markup, to show that include names are escaped in the table.
  a.includes = {"parts.html", "sub/<b>.html"};
  // source_size stays unset on purpose, so this resource stands for one whose original could not
  // be read. Its name also differs from its URL.
  served_resource b;
  b.request_path = "/logo.svg";
  b.name = "img/logo.svg";
  b.generated.url = "logo.svg";
  b.generated.servlet = "file";
  b.generated.flags = "(GZIP)|(0)";
  b.generated.bytes = std::string(300, 'y');
  // Repeats an include file of the first resource, so three mentions must count as 2 files.
  b.includes = {"parts.html"};
  s.resources = {a, b};
  // Set by hand to 900 + 300, because the overview's heading prints this field and does not add up
  // the rows.
  s.flash_bytes = 1200;
  return s;
}

TEST(Pages, OverviewRowsAndTotals) {
  site s = two_resources();
  std::string page = overview_page(s, &s, {}, "");
  EXPECT_NE(page.find("<h1>2 resources, 1,200 bytes of flash</h1>"), std::string::npos) << page;
  // The text begins inside the row, after the link, and then pins the cells in their order. Each
  // number cell has its raw sort value beside the grouped digits.
  EXPECT_NE(page.find("<td>index.html</td><td>text/html</td><td><code>page</code></td><td><code>(FLAG_A|FLAG_B)|(0)"
                      "</code></td><td class=\"n\" data-sort=\"1000\">1,000</td><td class=\"n\" data-sort=\"900\">900"
                      "</td><td class=\"n\" data-sort=\"100\">100</td><td class=\"n\" data-sort=\"0.900000\">90%</td>"
                      "<td>parts.html<br>sub/&lt;b&gt;.html</td></tr>"),
            std::string::npos)
      << page;
  // No original size: nothing to sort by, and the totals say so.
  EXPECT_NE(page.find("<td>image/svg+xml</td><td><code>file</code></td><td><code>(GZIP)|(0)</code></td>"
                      "<td class=\"n\" data-sort=\"\">?</td><td class=\"n\" data-sort=\"300\">300</td>"
                      "<td class=\"n\" data-sort=\"\"></td><td class=\"n\" data-sort=\"\">-</td>"),
            std::string::npos)
      << page;
  // The original sum holds only the first resource, 1000, while the embedded sum holds both, 1200.
  // Hence -200 saved and 120%, and four empty cells when there is no rule column.
  EXPECT_NE(page.find("<tfoot><tr><td>2 resources</td><td></td><td></td><td></td><td></td><td class=\"n\">1,000 + 1 "
                      "unread</td><td class=\"n\">1,200</td><td class=\"n\">-200</td><td class=\"n\">120%</td>"
                      "<td>2 include files</td></tr></tfoot>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<th class=\"n\" data-type=\"number\">Embedded / original</th>"), std::string::npos);
  // A good run must not show the failure banner.
  EXPECT_EQ(page.find("id=\"failed\""), std::string::npos);
  EXPECT_NE(page.find("<script>document.querySelectorAll('table.sortable')"), std::string::npos);
}

// Ties the picture to the table: the row number in a link has to be an id that resource_table
// wrote.
TEST(Pages, OverviewPictureLinksToRowsThatExist) {
  site s = two_resources();
  const std::string page = overview_page(s, &s, {}, "");
  // The search includes the opening svg tag, so an empty box would not pass.
  const std::size_t picture = page.find("<div id=\"treemap\"><svg"), table = page.find("<table");
  ASSERT_NE(picture, std::string::npos) << page;
  EXPECT_LT(picture, table);
  std::size_t links = 0;
  // The hash in the search text keeps out the links of the table's rows, which lead to request
  // paths.
  for (std::size_t at = page.find("<a href=\"#"); at != std::string::npos; at = page.find("<a href=\"#", at + 1)) {
    // The search text is 10 characters long, so start is the first character of the id after the
    // hash.
    const std::size_t start = at + 10, end = page.find('"', start);
    const std::string id = page.substr(start, end - start);
    EXPECT_NE(page.find("<tr id=\"" + id + "\">"), std::string::npos) << id;
    ++links;
  }
  // Without this count the loop would also pass on a page that has no links at all.
  EXPECT_EQ(2u, links);
  // The index counts from zero, so the second resource has 1, the same number as its row.
  EXPECT_NE(page.find("data-url=\"/logo.svg\" data-index=\"1\""), std::string::npos);
}

TEST(Pages, OverviewWhileTheRunFails) {
  site good = two_resources();
  // This site has no resources of its own, so the figures expected below can only come from the
  // good one.
  site failed;
  failed.started = true;
  failed.exit_status = 1;
  std::string page = overview_page(failed, &good, {}, "<script>R</script>");
  EXPECT_NE(page.find("<p class=\"banner\" id=\"failed\">The current run failed (pagestow failed: exit status 1): "
                      "<a href=\"/_pagestow/failure\">see where</a>. Below is the last good run.</p>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<h1>2 resources, 1,200 bytes of flash</h1>"), std::string::npos);
  EXPECT_NE(page.find("<script>R</script></body>"), std::string::npos);

  // The same failure before any good run: a null last_good must give the short message and no
  // table.
  page = overview_page(failed, nullptr, {}, "");
  EXPECT_NE(page.find("id=\"no-table\""), std::string::npos) << page;
  // Searches for the tag as markup, because the sorting script is still on the page and names the
  // table's class in its selector.
  EXPECT_EQ(page.find("<table class=\"sortable\""), std::string::npos);
  EXPECT_EQ(page.find("Below is the last good run"), std::string::npos);
}

// Covers both the listed paths and the remainder that is only counted.
TEST(Pages, NotFoundPathsWithCounts) {
  site s = two_resources();
  // Two paths with 3 requests and 1, then 2 requests for other paths. One path holds markup, to
  // check the escaping.
  std::string page = overview_page(s, &s, {{{"/favicon.ico", 3}, {"/<x>", 1}}, 2}, "");
  EXPECT_NE(page.find("<tbody>\n<tr><td><code>/favicon.ico</code></td><td class=\"n\">3</td></tr>\n"
                      "<tr><td><code>/&lt;x&gt;</code></td><td class=\"n\">1</td></tr>\n</tbody>"),
            std::string::npos)
      << page;
  // The first 2 is the number of other requests, the second the number of listed paths; they are
  // equal only because of the data chosen here.
  EXPECT_NE(page.find("<p>and 2 requests for other paths, past the first 2</p>"), std::string::npos);
  page = overview_page(s, &s, {}, "");
  EXPECT_NE(page.find("<p id=\"not-found\">No request since the last run"), std::string::npos);
}

// Runs each kind of failure that has a place through failure_page, with the same file names, so
// that only the kind, the line and the context change the text.
TEST(Pages, FailureNamesThePlace) {
  const struct {
    const char* what;
    failure_kind kind;
    // Zero stands for no line: either the kind has none, or the directive could not be found
    // again.
    int line;
    std::vector<numbered_line> context;
    const char* expected;
  } cases[] = {
      {"missing resource", failure_kind::missing_resource, 0, {},
       "<p id=\"place\">The file argument 2 names a file that is not there: <code>web/a&amp;b.js</code></p>\n"},
      {"too large", failure_kind::too_large, 0, {},
       "<p id=\"place\">The file argument 2 is too large for pagestow, read or compressed: "
       "<code>web/a&amp;b.js</code></p>\n"},
      {"unknown command", failure_kind::unknown_command, 9, {{8, "<p>"}, {9, " \x80(x:p:q)"}, {10, "</p>"}},
       "<p id=\"place\"><code>web/a&amp;b.js:9:2</code>: an include directive with a command other than g or grep</p>\n"
       "<pre id=\"context\"><span class=\"ln\"> 8 |</span> &lt;p&gt;\n"
       "<mark><span class=\"ln\"> 9 |</span>  \x80(x:p:q)</mark><span class=\"ln\">10 |</span> &lt;/p&gt;\n</pre>\n"},
      {"missing include file", failure_kind::include_failure, 1, {{1, "x"}},
       "<p id=\"place\"><code>web/a&amp;b.js:1:2</code>: an include directive whose include file cannot be read: "
       "<code>web/p.html</code></p>\n<pre id=\"context\"><mark><span class=\"ln\">1 |</span> x</mark></pre>\n"},
      {"a directive no longer there", failure_kind::include_failure, 0, {},
       "<p id=\"place\"><code>web/a&amp;b.js</code>: the page no longer holds the directive of the message</p>\n"},
  };
  for (const auto& c : cases) {
    site s;
    s.started = true;
    s.exit_status = 1;
    s.output = "pagestow 1.12\n";
    s.failure.kind = c.kind;
    // Counted from zero, so the expected texts say "file argument 2".
    s.failure.entry = 1;
    // The ampersand makes every expected text depend on the escaping of the file name.
    s.failure.file = "web/a&b.js";
    s.failure.line = c.line;
    s.failure.column = c.line ? 2 : 0;
    // Set for all cases, but only an include failure may show it; the other expected texts leave
    // it out.
    s.failure.include_file = "web/p.html";
    s.failure_context = c.context;
    std::string page = failure_page(s, "");
    // Joins the end of the heading and the start of the output to the expected text, so nothing
    // else may stand between them.
    EXPECT_NE(page.find(std::string("</h1>\n") + c.expected + "<pre id=\"output\">"), std::string::npos)
        << c.what << "\n" << page;
  }
}

// The overview counts what pagestow-check counts: a note is never a warning.
// Each shows its kind.
TEST(Pages, OverviewCountsNotesApartFromWarnings) {
  hazard warning;
  warning.kind = "compacted-text";
  warning.file = "a.html";
  warning.what = "w";
  // A copy that differs only in the flag, so a different count or label can come from nothing
  // else.
  hazard note = warning;
  note.note = true;
  // Each case gives the heading of the page and the last line of the text report for the same
  // hazards, so the two counts are held together.
  const struct {
    std::vector<hazard> hazards;
    std::string heading;
    std::string report_tail;
  } cases[] = {
      {{}, "<p>No warnings.</p>", "2 resources, 0 warnings\n"},
      {{note}, "<h2>0 warnings, 1 note</h2>", "2 resources, 0 warnings, 1 note\n"},
      {{note, warning, note}, "<h2 class=\"bad\">1 warning, 2 notes</h2>", "2 resources, 1 warning, 2 notes\n"},
      {{warning, warning}, "<h2 class=\"bad\">2 warnings</h2>", "2 resources, 2 warnings\n"},
  };
  for (const auto& c : cases) {
    site s = two_resources();
    s.hazards = c.hazards;
    std::string page = overview_page(s, &s, {}, "");
    EXPECT_NE(page.find(c.heading), std::string::npos) << c.heading << "\n" << page;
    // Notes must be listed as well, although they do not count as warnings.
    for (const hazard& h : c.hazards)
      EXPECT_NE(page.find("<li>a.html: " + std::string(h.note ? "note" : "warning") +
                          ": w <code class=\"kind\">[compacted-text]</code></li>"),
                std::string::npos)
          << page;
    std::string report = hazards_report(c.hazards, 2);
    // Compares only the end of the report. The min keeps the start position from wrapping below
    // zero when the report is shorter than the expected tail, which would make substr throw.
    EXPECT_EQ(report.substr(report.size() - std::min(report.size(), c.report_tail.size())), c.report_tail);
  }
}

}  // namespace

// The files of a folder show the rule each took, in a column of its own that
// the header and the totals row keep in step with.
TEST(Pages, OverviewRuleColumnForAFolder) {
  site s = two_resources();
  // With no rule on any resource, the column must be missing altogether.
  EXPECT_EQ(overview_page(s, &s, {}, "").find("<th>Rule</th>"), std::string::npos);
  s.resources[0].rule = "*.html (default)";
  // Holds markup, so the rule's cell is checked for escaping too.
  s.resources[1].rule = "img/<x> (rules.txt:2)";
  std::string page = overview_page(s, &s, {}, "");
  EXPECT_NE(page.find("<th>Content type</th><th>Rule</th><th>Servlet</th>"), std::string::npos) << page;
  EXPECT_NE(page.find("<td>text/html</td><td><code>*.html (default)</code></td><td><code>page</code></td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<td><code>img/&lt;x&gt; (rules.txt:2)</code></td><td><code>file</code></td>"), std::string::npos)
      << page;
  // Five empty cells, one more than without rules, so that the totals stay under their number
  // columns.
  EXPECT_NE(page.find("<tfoot><tr><td>2 resources</td><td></td><td></td><td></td><td></td><td></td><td class=\"n\">"),
            std::string::npos)
      << page;
}

TEST(Pages, FailureShowsTheReason) {
  site s;
  s.started = true;
  s.exit_status = 1;
  s.output = "pagestow 1.12\nfile web/help not found, exit";
  // An empty reason leaves out the whole paragraph, not just its text.
  EXPECT_EQ(failure_page(s, "").find("id=\"reason\""), std::string::npos);
  s.failure_reason = "web/help is a folder, <and> more";
  EXPECT_NE(failure_page(s, "").find("<p id=\"reason\">The reason: web/help is a folder, &lt;and&gt; more</p>"),
            std::string::npos);
}
