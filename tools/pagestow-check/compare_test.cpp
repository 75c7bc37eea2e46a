// Unit tests of the comparison with a base build: a table of manifest pairs,
// the totals against the rows, and the growth limit at its edges.
#include "pagestow-check/compare.h"

#include <gtest/gtest.h>

namespace {

// The original size is the embedded size plus 100, which makes the two easy to tell apart in a
// report. The digit stands for the content: the same size with another digit is a resource whose
// bytes changed.
manifest_resource res(const std::string& url, std::uintmax_t size, char digit = 'a') {
  return {url, size + 100, size, std::string(64, digit), "text/html"};
}

manifest of(std::vector<manifest_resource> resources) {
  manifest m;
  m.resources = std::move(resources);
  return m;
}

// "kind url before after" per change, then "unchanged N".
std::string summary(const comparison& c) {
  // Keeps the rows in the order they have, so comparing the text checks the sorting along with the
  // kinds.
  std::string s;
  for (const resource_change& r : c.changes)
    s += std::string(change_name(r.kind)) + " " + r.url + " " + std::to_string(r.before) + " " + std::to_string(r.after) + "; ";
  return s + "unchanged " + std::to_string(c.unchanged);
}

TEST(Compare, ManifestPairs) {
  // The renamed pair ties at 5 bytes, so /new comes before /old by URL. In "largest change first"
  // the differences are 50, 10, 4, 1 and 0. In the last case the second /a is skipped, and the
  // first equals the base's.
  const struct {
    const char* what;
    manifest base, now;
    std::string expected;
  } cases[] = {
      {"added", of({res("/a", 5)}), of({res("/a", 5), res("/b", 7)}), "added /b 0 7; unchanged 1"},
      {"removed", of({res("/a", 5), res("/b", 7)}), of({res("/a", 5)}), "removed /b 7 0; unchanged 1"},
      {"grown", of({res("/a", 5)}), of({res("/a", 9, 'b')}), "grown /a 5 9; unchanged 0"},
      {"shrunk", of({res("/a", 9)}), of({res("/a", 5, 'b')}), "shrunk /a 9 5; unchanged 0"},
      {"same size, other bytes", of({res("/a", 5)}), of({res("/a", 5, 'b')}), "changed /a 5 5; unchanged 0"},
      {"renamed", of({res("/old", 5)}), of({res("/new", 5)}), "added /new 0 5; removed /old 5 0; unchanged 0"},
      {"empty base", of({}), of({res("/a", 1), res("/b", 3)}), "added /b 0 3; added /a 0 1; unchanged 0"},
      {"identical", of({res("/a", 1), res("/b", 3)}), of({res("/a", 1), res("/b", 3)}), "unchanged 2"},
      {"largest change first", of({res("/a", 100), res("/b", 100), res("/c", 100), res("/d", 4)}),
       of({res("/a", 101, 'b'), res("/b", 50, 'b'), res("/c", 100, 'b'), res("/e", 10)}),
       "shrunk /b 100 50; added /e 0 10; removed /d 4 0; grown /a 100 101; changed /c 100 100; unchanged 0"},
      {"a URL there twice now", of({res("/a", 4)}), of({res("/a", 4), res("/a", 9)}), "unchanged 1"},
  };
  for (const auto& c : cases) {
    const comparison got = compare_manifests(c.base, c.now);
    EXPECT_EQ(c.expected, summary(got)) << c.what;
    // The totals are the sums of each side, whatever the rows.
    std::uintmax_t before = 0, after = 0;
    // Summed from the manifests because the rows leave things out: in the last case the total
    // after is 4 + 9 = 13, though no row is there.
    for (const auto& r : c.base.resources) before += r.embedded_size;
    for (const auto& r : c.now.resources) after += r.embedded_size;
    EXPECT_EQ(before, got.before.embedded) << c.what;
    EXPECT_EQ(after, got.after.embedded) << c.what;
  }
}

TEST(Compare, TheRowsAddUpToTheTotals) {
  const comparison c = compare_manifests(of({res("/a", 100), res("/b", 40), res("/c", 7)}),
                                         of({res("/a", 130, 'b'), res("/c", 7), res("/d", 12)}));
  std::intmax_t rows = 0;
  // Made signed before the subtraction, as /b gives -40. The rows add up to -40 + 30 + 12 = 2, the
  // same as 149 - 147. This holds because no URL is listed twice; the unchanged /c would add 0.
  for (const resource_change& r : c.changes) rows += static_cast<std::intmax_t>(r.after) - static_cast<std::intmax_t>(r.before);
  EXPECT_EQ(rows, static_cast<std::intmax_t>(c.after.embedded) - static_cast<std::intmax_t>(c.before.embedded));
  // The rows come by size of change: 40, 30, 12. The dashes fall where /b no longer exists and
  // where /d did not exist yet, in the original columns too.
  EXPECT_EQ(
      "URL  change   before  after  bytes  percent  original before  original after\n"
      "/b   removed      40      -    -40  -100.0%              140               -\n"
      "/a   grown       100    130    +30   +30.0%              200             230\n"
      "/d   added         -     12    +12      new                -             112\n"
      "unchanged: 1\n"
      "total: 147 -> 149 bytes (+2, +1.4%)\n",
      comparison_report(c));
}

TEST(Compare, PercentOfAZeroBase) {
  // Growth from 0 has no percent, so it reads "new", while 0 to 0 is no change.
  EXPECT_EQ("new", change_percent(0, 5));
  EXPECT_EQ("0.0%", change_percent(0, 0));
  // 2016 more bytes on 462895 are about 0.44 percent, shown with one decimal.
  EXPECT_EQ("+0.4%", change_percent(462895, 464911));
  EXPECT_EQ("-100.0%", change_percent(7, 0));
  const comparison c = compare_manifests(of({}), of({}));
  EXPECT_EQ("no resource changed\nunchanged: 0\ntotal: 0 -> 0 bytes (0, 0.0%)\n", comparison_report(c));
}

TEST(Compare, GrowthLimitJustUnderAtAndOver) {
  // The base embeds 2000 bytes, so 5% is exactly 100 bytes, 2.5% is 50 and 0.05% is 1. Each limit
  // falls on a whole byte, and the cases can stand right at it and one byte past it.
  const manifest base = of({res("/a", 1000), res("/b", 1000)});
  // Only /a grows, so it is the one name in the message. With a growth of 0 the other digit still
  // makes a changed row, which must not count as growth.
  auto growth_of = [&](std::uintmax_t grown) { return compare_manifests(base, of({res("/a", 1000 + grown, 'b'), res("/b", 1000)})); };
  const struct {
    const char* limit;
    std::uintmax_t grown;
    bool over;
  } cases[] = {
      {"100", 99, false}, {"100", 100, false}, {"100", 101, true}, {"0", 0, false}, {"0", 1, true},
      {"5%", 99, false},  {"5%", 100, false},  {"5%", 101, true},  {"0.05%", 1, false}, {"0.05%", 2, true},
      {"2.5%", 50, false}, {"2.5%", 51, true},
  };
  for (const auto& c : cases) {
    growth_limit limit;
    ASSERT_TRUE(parse_growth_limit(c.limit, limit)) << c.limit;
    // An empty text means within the limit, so growth that equals the limit has to give one.
    EXPECT_EQ(c.over, !growth_failure(growth_of(c.grown), limit, "base.json").empty()) << c.limit << " " << c.grown;
  }
  growth_limit limit;
  ASSERT_TRUE(parse_growth_limit("2.5%", limit));
  // 51 of 2000 is 2.55 percent, which the message rounds to +2.6%; the limit itself is compared
  // without rounding.
  EXPECT_EQ("pagestow-check: the resources embed 2051 bytes, 51 more than base.json (+2.6%), over the growth of 2.5%; "
            "the largest growers: /a (+51)\n",
            growth_failure(growth_of(51), limit, "base.json"));
  // From nothing, any growth is more than any percent.
  ASSERT_TRUE(parse_growth_limit("1000%", limit));
  EXPECT_FALSE(growth_failure(compare_manifests(of({}), of({res("/a", 1)})), limit, "b").empty());
}

TEST(Compare, GrowthLimitTexts) {
  // Decimals belong to percents alone, so "1.5" is refused while "2.5%" is read. The row of nines
  // has 16 digits, one more than is allowed.
  const struct {
    const char* text;
    bool ok;
    bool percent;
    std::uintmax_t value;
  } cases[] = {
      {"4096", true, false, 4096}, {"0", true, false, 0}, {"2.5%", true, true, 250}, {"10%", true, true, 1000},
      {"0.01%", true, true, 1},    {"", false, false, 0}, {"%", false, false, 0},    {"1.%", false, false, 0},
      {"1.234%", false, false, 0}, {"-1", false, false, 0}, {"4k", false, false, 0}, {"1.5", false, false, 0},
      {"9999999999999999", false, false, 0},
  };
  for (const auto& c : cases) {
    growth_limit limit;
    EXPECT_EQ(c.ok, parse_growth_limit(c.text, limit)) << c.text;
    // After a refusal the fields of limit carry no meaning, so they are compared for accepted
    // texts only.
    if (c.ok) {
      EXPECT_EQ(c.percent, limit.percent) << c.text;
      EXPECT_EQ(c.value, limit.value) << c.text;
    }
  }
}

}  // namespace
