// Unit tests of the pages pagestow-serve writes itself.
#include "pagestow-serve/pages.h"

#include <gtest/gtest.h>

namespace {

TEST(Pages, ScriptGoesBeforeTheLastClosingBody) {
  EXPECT_EQ(with_script("<body>a</body></html>", "S"), "<body>aS</body></html>");
  EXPECT_EQ(with_script("<body></BODY>x</Body>", "S"), "<body></BODY>xS</Body>");
  EXPECT_EQ(with_script("<p>no body", "S"), "<p>no bodyS");
  EXPECT_EQ(with_script("</body", "S"), "</bodyS");
}

TEST(Pages, EscapesMarkupAndControlBytes) {
  EXPECT_EQ(html_escape("a<b>&\"c\"\r\n\t\x01\x7f\xc3\xa4"), "a&lt;b&gt;&amp;&quot;c&quot;\r\n\t\\x01\x7f\xc3\xa4");
}

TEST(Pages, FailureShowsTheOutputAndStatus) {
  site s;
  s.started = true;
  s.exit_status = 1;
  s.output = "pagestow 1.12\npagestow: a.html: unknown <include> cmd: x";
  std::string page = failure_page(s, "<script>R</script>");
  EXPECT_NE(page.find("<span id=\"status\">exit status 1</span>"), std::string::npos) << page;
  EXPECT_NE(page.find("<pre id=\"output\">pagestow 1.12\npagestow: a.html: unknown &lt;include&gt; cmd: x</pre>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<script>R</script></body>"), std::string::npos);
}

TEST(Pages, DeviceDownNamesTheAddressRequestAndError) {
  std::string page = device_down_page("http://10.0.0.2:81/api", "POST /set?a=<1>", "Could not establish connection");
  EXPECT_NE(page.find("forwarded <code>POST /set?a=&lt;1&gt;</code> to <code id=\"device\">http://10.0.0.2:81/api</code>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<pre id=\"error\">Could not establish connection</pre>"), std::string::npos) << page;
}

}  // namespace
