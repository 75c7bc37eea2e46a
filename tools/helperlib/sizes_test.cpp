// Unit tests of a site's size totals and shares.
#include "helperlib/sizes.h"

#include <gtest/gtest.h>

namespace {

// Checks a running total after known and unknown originals, and share_text against a table.
TEST(Sizes, TotalsAddKnownOriginalsAndCountTheRest) {
  size_totals t;
  t.add(400, 300);
  t.add(std::nullopt, 50);
  t.add(10, 30);
  EXPECT_EQ(t.resources, 3u);
  EXPECT_EQ(t.unread, 1u);
  EXPECT_EQ(t.original, 410u);
  EXPECT_EQ(t.embedded, 380u);
  EXPECT_EQ(t.saved(), 30);
  // Embedded reaches 480 against 410 original, so saved() goes negative.
  t.add(0, 100);
  EXPECT_EQ(t.saved(), -70);
}

TEST(Sizes, ShareInWholePercent) {
  const struct {
    std::uintmax_t embedded;
    std::optional<std::uintmax_t> original;
    // 1 of 200 is exactly 0.5% and rounds up; 1 of 201 falls just short.
    const char* expected;
  } cases[] = {{300, 400, "75%"}, {1, 200, "1%"}, {1, 201, "0%"}, {500, 100, "500%"}, {0, 0, "-"}, {5, std::nullopt, "-"}};
  for (const auto& c : cases) EXPECT_EQ(share_text(c.embedded, c.original), c.expected) << c.embedded;
}

}  // namespace
