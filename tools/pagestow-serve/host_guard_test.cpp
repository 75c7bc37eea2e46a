/*
 * Checks the host and origin decisions with tables of cases, and the refusal page by searching its
 * text. The functions under test take plain values, so no server is started.
 */
#include "pagestow-serve/host_guard.h"

#include <gtest/gtest.h>

TEST(HostGuard, NamesWithThePort) {
  const host_rules plain{"127.0.0.1", 8080, {}, false};
  // Both IPv6 addresses are given bare and have to match in brackets, while dev.example stays as
  // it is.
  const host_rules v6{"::", 8080, {"dev.example", "fe80::1"}, false};
  const host_rules on_80{"192.0.2.5", 80, {}, false};
  const host_rules any{"127.0.0.1", 8080, {"any"}, true};
  const struct {
    const char* host;
    // A reference, so the rules above have to be declared before the table and outlive it.
    const host_rules& rules;
    bool allowed;
  } cases[] = {
      {"localhost:8080", plain, true},   {"LOCALHOST:8080", plain, true}, {"127.0.0.1:8080", plain, true},
      {"[::1]:8080", plain, true},       {"localhost", plain, false},     {"localhost:8081", plain, false},
      {"localhost.:8080", plain, false}, {"attacker.example:8080", plain, false},
      {"127.0.0.1:8080.x", plain, false}, {"", plain, false},
      {"[::]:8080", v6, true},           {"dev.example:8080", v6, true}, {"[fe80::1]:8080", v6, true},
      {"dev.example", v6, false},        {"192.0.2.5", on_80, true},     {"192.0.2.5:80", on_80, true},
      {"localhost", on_80, true},        {"anything:1", any, true},
  };
  for (const auto& c : cases) EXPECT_EQ(host_allowed(c.host, c.rules), c.allowed) << c.host;
}

TEST(HostGuard, ChangesFromOtherSites) {
  const struct {
    const char* method;
    // No Origin differs from the text "null", which browsers send for an origin they do not
    // disclose: that one is present, matches nothing and is refused.
    const char* origin;  // null: none
    const char* fetch_site;
    bool refused;
  } cases[] = {
      {"POST", nullptr, "", false},
      {"POST", "http://localhost:8080", "same-origin", false},
      {"POST", "HTTP://LOCALHOST:8080", "", false},
      {"POST", "http://localhost:8081", "same-site", true},
      {"POST", "null", "", true},
      {"PUT", nullptr, "cross-site", true},
      {"DELETE", "http://attacker.example", "", true},
      {"PROPFIND", "http://attacker.example", "", true},
      {"post", "http://attacker.example", "", true},
      {"GET", "http://attacker.example", "cross-site", false},
      {"HEAD", nullptr, "cross-site", false},
      {"OPTIONS", "http://attacker.example", "cross-site", false},
  };
  // A null pointer cannot become a string_view, so it is passed as an empty text and has_origin
  // carries the difference.
  for (const auto& c : cases)
    EXPECT_EQ(cross_site_change(c.method, c.origin ? c.origin : "", c.origin != nullptr, c.fetch_site,
                                "http://localhost:8080"),
              c.refused)
        << c.method << " " << (c.origin ? c.origin : "-") << " " << c.fetch_site;
}

// The name as the page shows it and in the option it suggests: escaped.
TEST(HostGuard, RefusedNameIsEscaped) {
  // The port shows which text is used where: the heading keeps ":81", the suggested option drops
  // it.
  const std::string page = host_refused_page("<b>&x\":81");
  EXPECT_NE(page.find("<code>&lt;b&gt;&amp;x&quot;:81</code>"), std::string::npos) << page;
  EXPECT_NE(page.find("<code>--allow-host &lt;b&gt;&amp;x&quot;</code>"), std::string::npos) << page;
  // Catches the name being written unescaped anywhere else in the page.
  EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
}
