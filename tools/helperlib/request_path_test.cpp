// Unit tests of how a resource is found by the path of a request, and of the
// path a preview names as its address.
#include "helperlib/request_path.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestPath, HomeAnswersWhateverTheRoot) {
  using paths = std::vector<std::string>;
  const struct {
    paths site;
    const char* home;
  } cases[] = {
      {{"/style.css", "/index.html"}, "/"},
      {{"/ui/app.js", "/ui/sub/index.html", "/ui/index.html"}, "/ui/"},  // the shallowest
      {{"/ui/sub/index.html", "/ui/app.js"}, "/ui/sub/"},
      {{"/ui/app.js", "/ui/status.htm", "/ui/b.html"}, "/ui/status.htm"},  // the first page
      {{"/ui/a.js", "/ui/b.css"}, "/"},
      {{"/ui/myindex.html"}, "/ui/myindex.html"},
      {{}, "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(home_path(c.site), c.home) << (c.site.empty() ? "" : c.site[0]);
}

TEST(RequestPath, LinksEncodeWhatARequestDecodes) {
  EXPECT_EQ(link_path("/%41.txt"), "/%2541.txt");
  EXPECT_EQ(link_path("/a b/c?d#e"), "/a%20b/c%3Fd%23e");
  EXPECT_EQ(link_path("/\xc3\xa9\"<>\\"), "/%C3%A9%22%3C%3E%5C");
  EXPECT_EQ(link_path("/A-z_0.9~!$&'()*+,;=:@"), "/A-z_0.9~!$&'()*+,;=:@");
}

}  // namespace
