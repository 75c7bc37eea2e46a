// Unit tests of the request paths a preview answers and names.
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

}  // namespace
