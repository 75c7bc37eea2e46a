// Unit tests of the record of paths not found.
#include "pagestow-serve/not_found.h"

#include <gtest/gtest.h>

namespace {

// Flattens a list to one line, so that a single comparison checks order, counts and the tally.
std::string shown(const not_found_list& l) {
  std::string text;
  for (const not_found_count& c : l.paths) text += c.path + "=" + std::to_string(c.requests) + " ";
  return text + "others=" + std::to_string(l.others);
}

TEST(NotFound, MostRequestedFirstTiesByPath) {
  not_found_paths p;
  for (const char* path : {"/favicon.ico", "/package.json", "/b", "/favicon.ico", "/a", "/favicon.ico", "/b"})
    p.record(path);
  EXPECT_EQ(shown(p.list()), "/favicon.ico=3 /b=2 /a=1 /package.json=1 others=0");
  p.clear();
  EXPECT_EQ(shown(p.list()), "others=0");
}

TEST(NotFound, BoundedInPathsNotInRequests) {
  not_found_paths p(2);
  // /a and /b fill the bound of 2 and go on counting; /c twice and /d once make others=3.
  for (const char* path : {"/a", "/b", "/c", "/a", "/d", "/b", "/c"}) p.record(path);
  EXPECT_EQ(shown(p.list()), "/a=2 /b=2 others=3");
  p.clear();
  // clear() frees the places too: /c, turned away before, is now held.
  p.record("/c");
  EXPECT_EQ(shown(p.list()), "/c=1 others=0");
}

}  // namespace
