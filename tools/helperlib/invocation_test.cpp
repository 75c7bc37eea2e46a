// Unit tests of the pagestow command line a preview runs.
#include "helperlib/invocation.h"

#include <gtest/gtest.h>

namespace {

using args = std::vector<std::string>;

TEST(Invocation, AddsItsOptionsWithoutChangingTheUsers) {
  const struct {
    const char* what;
    args user;
    args expected;  // before the added -v -o ... -t ...
  } cases[] = {
      {"plain", {"-d", "web", "a.html"}, {"-d", "web", "a.html"}},
      {"a value option last is dropped", {"a.html", "-p"}, {"a.html"}},
      {"a value option that is a value stays", {"-p", "-o"}, {"-p", "-o"}},
      {"the user's -o and -t stay, overridden", {"-o", "x.c", "-t", "/t", "a"}, {"-o", "x.c", "-t", "/t", "a"}},
      {"-s last is dropped, its file arguments keep their servlet", {"-s", "p", "a", "-s"}, {"-s", "p", "a"}},
      {"a long option name counts by its second letter", {"a", "-dir"}, {"a"}},
      {"flags last stay", {"a", "-v", "-k"}, {"a", "-v", "-k"}},
  };
  for (const auto& c : cases) {
    invocation call = make_invocation(c.user, "/w");
    args expected = c.expected;
    for (const char* a : {"-v", "-o", "/w/site.c", "-t", "/w/tmp"}) expected.push_back(a);
    EXPECT_EQ(call.arguments, expected) << c.what;
  }
}

// A failed run is repeated without the added -v, to show what the user's own
// command prints; with the user's own -v the two are the same.
TEST(Invocation, QuietArgumentsLackOnlyTheAddedProgressLines) {
  invocation call = make_invocation({"a.html"}, "/w");
  EXPECT_EQ(call.quiet_arguments, (args{"a.html", "-o", "/w/site.c", "-t", "/w/tmp"}));
  call = make_invocation({"-verbose", "a.html"}, "/w");
  EXPECT_EQ(call.quiet_arguments, call.arguments);
}

TEST(Invocation, ReadsTheUsersArgumentsAsPagestowDoes) {
  invocation call = make_invocation({"-o", "web.cpp", "-d", "site", "a.html", "-s", "page", "b.html", "c.js,js", "-f"}, "/w");
  EXPECT_TRUE(call.framed);
  EXPECT_EQ(call.output_path, "/w/site.cpp");
  EXPECT_EQ(call.temp_dir, "/w/tmp");
  EXPECT_EQ(call.input_dir, std::optional<std::string>("site"));
  ASSERT_EQ(call.entries.size(), 3u);
  EXPECT_EQ(call.entries[0].path, "site/a.html");
  EXPECT_EQ(call.entries[2].name, "c.js");
  for (const invocation_entry& e : call.entries) EXPECT_TRUE(e.servlet_from_file) << e.name;

  call = make_invocation({"-o", "x.cpp", "-o", "x.c", "a.html", "b.html,", "-s", "", "c"}, "/w");
  EXPECT_FALSE(call.framed);  // the last -o counts
  EXPECT_EQ(call.input_dir, std::nullopt);
  EXPECT_EQ(call.entries[0].path, "a.html");
  EXPECT_TRUE(call.entries[0].servlet_from_file);
  EXPECT_FALSE(call.entries[1].servlet_from_file);  // an empty servlet is a servlet
  EXPECT_FALSE(call.entries[2].servlet_from_file);

  // The user's own -o, where pagestow-check puts the source: the last one, and
  // none when -o is a value or is last.
  const struct {
    args user;
    std::optional<std::string> output;
  } outputs[] = {
      {{"-o", "a.cpp", "-output", "gen/web.c", "a"}, "gen/web.c"},
      {{"a", "-p", "-o"}, std::nullopt},
      {{"a", "-o"}, std::nullopt},
      {{"a"}, std::nullopt},
  };
  for (const auto& c : outputs) EXPECT_EQ(make_invocation(c.user, "/w").user_output, c.output) << c.user.back();

  EXPECT_EQ(include_path(std::string(""), "p.html"), "/p.html");
  EXPECT_EQ(include_path(std::nullopt, "p.html"), "p.html");
}

}  // namespace
