// Unit tests of comparing two sites and of the log line of a run.
#include "pagestow-serve/incremental.h"

#include <gtest/gtest.h>

namespace {

// The path must not be empty: substr(1) drops its leading slash, so "/a.html" gets the name and
// URL "a.html", and would throw on an empty string.
served_resource resource(const std::string& path, const std::string& bytes) {
  served_resource r;
  r.request_path = path;
  r.name = path.substr(1);
  r.generated.url = r.name;
  r.generated.servlet = "file_servlet";
  r.generated.flags = "(0)|(0)";
  r.generated.bytes = bytes;
  return r;
}

std::shared_ptr<site> site_of(std::vector<served_resource> resources) {
  auto s = std::make_shared<site>();
  s->ok = true;
  s->resources = std::move(resources);
  return s;
}

// Any served difference names the first resource where it lies; the names and
// sizes of the source files do not count.
TEST(Incremental, FirstDifference) {
  // A function rather than a list, so that each row edits a fresh copy and no change leaks into
  // the next row.
  const auto base = [] { return std::vector<served_resource>{resource("/a.html", "A"), resource("/b.css", "B")}; };
  struct row {
    const char* what;
    std::function<void(std::vector<served_resource>&)> change;
    std::optional<std::string> expected;
  };
  const std::vector<row> rows = {
      {"nothing", [](std::vector<served_resource>&) {}, std::nullopt},
      {"source size", [](std::vector<served_resource>& r) { r[0].source_size = 7; }, std::nullopt},
      {"bytes", [](std::vector<served_resource>& r) { r[1].generated.bytes = "C"; }, std::string("/b.css")},
      {"servlet", [](std::vector<served_resource>& r) { r[0].generated.servlet = "x"; }, std::string("/a.html")},
      {"flags", [](std::vector<served_resource>& r) { r[1].generated.flags = "(GZIP)|(0)"; }, std::string("/b.css")},
      {"url", [](std::vector<served_resource>& r) { r[0].generated.url = "z.html"; }, std::string("/a.html")},
      {"one more", [](std::vector<served_resource>& r) { r.push_back(resource("/c.js", "C")); },
       std::string("/c.js")},
  };
  for (const row& r : rows) {
    std::vector<served_resource> changed = base();
    r.change(changed);
    // Compared in both orders, since the answer must not depend on which site is the earlier one.
    // For "one more", /c.js is in the second site here and in the first below, and is named both
    // times.
    EXPECT_EQ(first_difference(*site_of(base()), *site_of(changed)), r.expected) << r.what;
    EXPECT_EQ(first_difference(*site_of(changed), *site_of(base())), r.expected) << r.what;
  }
  // A failed run has no resource to name, so its difference from a good site is reported at "/";
  // against itself there is none.
  std::shared_ptr<site> failed = site_of({});
  failed->ok = false;
  EXPECT_EQ(first_difference(*site_of(base()), *failed), std::string("/"));
  EXPECT_EQ(first_difference(*failed, *failed), std::nullopt);
}

TEST(Incremental, RanAgainLine) {
  std::shared_ptr<site> s = site_of({});
  for (int k = 0; k < 568; ++k) s->resources.push_back(resource("/r" + std::to_string(k), ""));
  // 7.4 ms in nanoseconds, which the line shows as 7 ms.
  s->run_nanoseconds = 7400000;
  EXPECT_EQ(ran_again_line(*s), "pagestow ran again: 568 resources, 7 ms");
  // From here the line takes its partial form, which counts and names the entries of ran against
  // the 568 resources.
  s->whole = false;
  s->ran = {"css/deluge.css"};
  EXPECT_EQ(ran_again_line(*s), "pagestow ran again: 1 of 568 resources (css/deluge.css), 7 ms");
  // Past three names the rest are only counted: five give a, b, c and 5 - 3 = 2 more.
  s->ran = {"a", "b", "c", "d", "e"};
  EXPECT_EQ(ran_again_line(*s), "pagestow ran again: 5 of 568 resources (a, b, c and 2 more), 7 ms");
}

}  // namespace
