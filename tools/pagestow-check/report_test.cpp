// Unit tests of the size report, the budget and the manifest on rows made here.
#include "pagestow-check/report.h"

#include <gtest/gtest.h>

#include <tuple>

#include <nlohmann/json.hpp>

namespace {

// The bytes are all 'x' because the size report looks only at their number. The flags text joins
// both parts as the expected table shows them: "GZIP" becomes "(GZIP)|(0)".
generated_resource resource(const std::string& url, std::size_t size, const std::string& flags = "0") {
  generated_resource g;
  g.url = url;
  g.servlet = "page";
  g.file_flags = flags;
  g.servlet_flags = "0";
  g.flags = "(" + flags + ")|(0)";
  g.bytes = std::string(size, 'x');
  return g;
}

// Three rows that cover the main cases: a plain file, a gzip one, and an empty one whose original
// size is unknown. The rows point at the members a, b and c, so a copy of this struct would still
// point into the one it was copied from; each test makes its own.
struct site_rows {
  generated_resource a = resource("/a.html", 300);
  generated_resource b = resource("/b.js", 1200, "GZIP");
  generated_resource c = resource("/c.png", 0);
  std::vector<resource_row> rows;
  site_rows() {
    rows.push_back({"/a.html", "a.html", &a, 400, false, {"parts.html"}});
    rows.push_back({"/b.js", "js/b.js", &b, 4000, true, {}});
    rows.push_back({"/c.png", "c.png", &c, std::nullopt, false, {}});
  }
};

// Checks the whole layout at once: the unknown size shows as "?" with the share "-", and the
// totals row gives 1500 of 4400 bytes as 34%.
TEST(Report, TableAndTotals) {
  site_rows s;
  EXPECT_EQ(size_report(s.rows, false),
            "URL      name     servlet  flags       original  embedded  share\n"
            "/a.html  a.html   page     (0)|(0)          400       300    75%\n"
            "/b.js    js/b.js  page     (GZIP)|(0)      4000      1200    30%\n"
            "/c.png   c.png    page     (0)|(0)            ?         0      -\n"
            "total                                      4400      1500    34%\n"
            "saved: 2900 bytes\n");
  // The layout is settled above, so only the order of the rows is checked: 1200, 300, then 0
  // bytes.
  std::string by_size = size_report(s.rows, true);
  EXPECT_LT(by_size.find("/b.js"), by_size.find("/a.html"));
  EXPECT_LT(by_size.find("/a.html"), by_size.find("/c.png"));
}

// One byte to either side of the total of 1500, and the total itself, which must pass. The failing
// case also shows the largest first, though /a.html comes first in the rows.
TEST(Report, BudgetUnderAtAndOver) {
  site_rows s;
  EXPECT_EQ(budget_failure(s.rows, 1501), "");
  EXPECT_EQ(budget_failure(s.rows, 1500), "");
  EXPECT_EQ(budget_failure(s.rows, 1499),
            "pagestow-check: the resources embed 1500 bytes, over the budget of 1499 bytes by 1; the largest: "
            "/b.js (1200), /a.html (300), /c.png (0)\n");
}

// Reads the text back in two ways: as plain JSON, to pin the keys and values, and through
// parse_manifest, to show that writer and reader agree.
TEST(Report, ManifestInFileTableOrder) {
  site_rows s;
  const std::vector<manifest_warning> warnings = {
      {"compacted-text", "web/a.html", 3, 1, "in the text of <pre> (line 2, column 1), \"quoted\"", "/a.html"},
      {"gzip-no-smaller", "web/js/b.js", 0, 0, "GZIP makes it no smaller", "/b.js"}};
  const std::string text = manifest_json(s.rows, warnings);
  auto m = nlohmann::json::parse(text);
  // Written as a number and not as manifest_format, so that a change of the format fails here
  // until the test is changed too.
  EXPECT_EQ(m["format"], 3);
  // Comparing the whole object also catches a key that is added or dropped.
  EXPECT_EQ(m["warnings"][0], nlohmann::json::parse(R"({"kind": "compacted-text", "file": "web/a.html", "line": 3,
      "column": 1, "message": "in the text of <pre> (line 2, column 1), \"quoted\"", "resource": "/a.html"})"));
  // What is written reads back as it was.
  manifest read;
  ASSERT_EQ(parse_manifest(text, "m.json", read), "");
  ASSERT_TRUE(read.warnings.has_value());
  // ASSERT stops the test here, since the loop below indexes both lists up to 2.
  ASSERT_EQ(read.warnings->size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const manifest_warning& a = warnings[k];
    const manifest_warning& b = (*read.warnings)[k];
    EXPECT_EQ(std::tie(a.kind, a.file, a.line, a.column, a.message, a.resource),
              std::tie(b.kind, b.file, b.line, b.column, b.message, b.resource));
  }
  ASSERT_EQ(m["resources"].size(), 3u);
  EXPECT_EQ(m["resources"][0]["url"], "/a.html");
  EXPECT_EQ(m["resources"][0]["content_type"], "text/html");
  EXPECT_EQ(m["resources"][0]["includes"], nlohmann::json::array({"parts.html"}));
  EXPECT_EQ(m["resources"][1]["name"], "js/b.js");
  EXPECT_EQ(m["resources"][1]["gzip"], true);
  EXPECT_EQ(m["resources"][1]["flags"], "(GZIP)|(0)");
  // The row with no original size must read as null, not as 0.
  EXPECT_EQ(m["resources"][2]["original_size"], nullptr);
  // The digest of no bytes at all.
  EXPECT_EQ(m["resources"][2]["sha256"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(m["resources"][2]["etag"], "\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"");
  // 400 + 4000 original bytes, the unknown size left out, against 300 + 1200 + 0 embedded ones.
  EXPECT_EQ(m["totals"], nlohmann::json::parse(R"({"resources":3,"original_size":4400,"embedded_size":1500,"saved":2900})"));
}

}  // namespace
