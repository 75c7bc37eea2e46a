// Unit tests of the Markdown report: the summary line, the table and its
// limit of rows, and names that would be markup.
#include "pagestow-check/markdown.h"

#include <gtest/gtest.h>

namespace {

manifest_resource res(const std::string& url, std::uintmax_t size, char digit = 'a') {
  return {url, size * 2, size, std::string(64, digit), "text/css"};
}

TEST(Markdown, ComparisonSummaryAndRows) {
  manifest base, now;
  base.resources = {res("/ui/app.js", 460000), res("/ui/old|x.css", 2895), res("/ui/same", 10)};
  now.resources = {res("/ui/app.js", 464911 - 10, 'b'), res("/ui/same", 10)};
  EXPECT_EQ(
      "Flash: 462,905 -> 464,911 bytes (+2,006, +0.4%)\n\n"
      "| Resource | Change | Before | After | Bytes | Percent |\n| :--- | :--- | ---: | ---: | ---: | ---: |\n"
      "| `/ui/app.js` | grown | 460,000 | 464,901 | +4,901 | +1.1% |\n"
      "| `/ui/old\\|x.css` | removed | 2,895 | - | -2,895 | -100.0% |\n\n"
      "1 resource unchanged.\n",
      comparison_markdown(compare_manifests(base, now)));
}

TEST(Markdown, AtMostFiftyRowsThenHowManyMore) {
  const struct {
    std::size_t resources;
    std::size_t rows;
    std::string last;
  } cases[] = {{50, 50, "| `/r0` |"}, {51, 50, "... and 1 more"}, {120, 50, "... and 70 more"}};
  for (const auto& c : cases) {
    manifest base, now;
    for (std::size_t k = 0; k < c.resources; ++k) now.resources.push_back(res("/r" + std::to_string(k), 1000 + k));
    for (const std::string& text : {comparison_markdown(compare_manifests(base, now)), sizes_markdown(now)}) {
      std::size_t rows = 0, at = 0;
      while ((at = text.find("\n| `/r", at)) != std::string::npos) ++rows, ++at;
      EXPECT_EQ(c.rows, rows) << c.resources;
      EXPECT_NE(std::string::npos, text.find(c.last)) << text;
      // The largest first: the last resource added is the largest.
      EXPECT_NE(std::string::npos, text.find("| `/r" + std::to_string(c.resources - 1) + "` |"));
    }
  }
}

TEST(Markdown, SizesWithoutABase) {
  manifest now;
  now.resources = {res("/a.css", 100), res("/b.css", 300)};
  now.resources[0].original_size.reset();
  EXPECT_EQ(
      "Flash: 400 bytes in 2 resources (the files: 600 bytes)\n\n"
      "| Resource | Type | Original | Embedded | Share of flash |\n| :--- | :--- | ---: | ---: | ---: |\n"
      "| `/b.css` | `text/css` | 600 | 300 | 75.0% |\n"
      "| `/a.css` | `text/css` | - | 100 | 25.0% |\n",
      sizes_markdown(now));
}

// Names that would be a mention, a link, an autolink, HTML or emphasis, or
// break the row, stay text inside a code span whose fence no backtick run in
// them closes.
TEST(Markdown, NamesAreCodeThatNothingCloses) {
  const struct {
    const char* in;
    bool in_table;
    const char* out;
  } cases[] = {
      {"/plain/a.html", true, "`/plain/a.html`"},
      {"/@octocat.js", false, "`/@octocat.js`"},
      {"/www.evil.example.js", false, "`/www.evil.example.js`"},
      {"<img src=x onerror=alert(1)>", false, "`<img src=x onerror=alert(1)>`"},
      {"[x](https://evil.example)", false, "`[x](https://evil.example)`"},
      {"/a|b", true, "`/a\\|b`"},
      {"/a|b", false, "`/a|b`"},
      {"/`code`", false, "`` /`code` ``"},
      {"/a``b", false, "```/a``b```"},
      {" x", false, "`  x `"},
      {"", false, "` `"},
      {"/a\nb\x1b[2J", true, "`/a%0Ab%1B[2J`"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, markdown_code(c.in, c.in_table)) << c.in;
}

}  // namespace
