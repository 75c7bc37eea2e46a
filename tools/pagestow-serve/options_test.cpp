// Unit tests of the command line of pagestow-serve.
#include "pagestow-serve/options.h"

#include <gtest/gtest.h>

namespace {

std::string parse(std::vector<const char*> argv, serve_options& out) {
  out = serve_options{};
  return parse_serve_options(static_cast<int>(argv.size()), argv.data(), out);
}

TEST(Options, OwnOptionsFirstThenPagestows) {
  serve_options o;
  ASSERT_EQ(parse({"--port", "0", "--reload", "--bind=0.0.0.0", "--pagestow", "/p", "--proxy", "http://10.0.0.2", "--",
                   "--check", "-d", "web"},
                  o),
            "");
  EXPECT_EQ(o.port, 0);
  EXPECT_TRUE(o.reload);
  EXPECT_FALSE(o.check);
  EXPECT_EQ(o.bind, "0.0.0.0");
  EXPECT_EQ(o.pagestow, "/p");
  EXPECT_EQ(o.proxy, "http://10.0.0.2");
  EXPECT_EQ(o.arguments, (std::vector<std::string>{"--check", "-d", "web"}));

  // The first argument that is not one of them begins pagestow's.
  ASSERT_EQ(parse({"--port=9000", "--check", "-d", "web", "--reload", "a.html"}, o), "");
  EXPECT_EQ(o.port, 9000);
  EXPECT_TRUE(o.check);
  EXPECT_FALSE(o.reload);
  EXPECT_EQ(o.arguments, (std::vector<std::string>{"-d", "web", "--reload", "a.html"}));

  ASSERT_EQ(parse({"--proxy=http://[::1]:81/api", "a.html"}, o), "");
  EXPECT_EQ(o.proxy, "http://[::1]:81/api");

  ASSERT_EQ(parse({"--run-timeout", "86400", "a.html"}, o), "");
  EXPECT_EQ(o.run_timeout, 86400);
  ASSERT_EQ(parse({"--run-timeout=1"}, o), "");
  EXPECT_EQ(o.run_timeout, 1);

  ASSERT_EQ(parse({}, o), "");
  EXPECT_EQ(o.run_timeout, 120);
  EXPECT_EQ(o.port, 8080);
  EXPECT_EQ(o.bind, "127.0.0.1");
}

TEST(Options, Refusals) {
  const struct {
    std::vector<const char*> argv;
    const char* message;
  } cases[] = {
      {{"--port"}, "--port needs a value"},
      {{"--port", "65536"}, "bad port '65536'"},
      {{"--port=8o"}, "bad port '8o'"},
      {{"--port="}, "bad port ''"},
      {{"--bind="}, "--bind needs an address"},
      {{"--pagestow"}, "--pagestow needs a path"},
      {{"--proxy"}, "--proxy needs a URL"},
      {{"--proxy="}, "--proxy needs a URL"},
      {{"--relaod", "a.html"}, "unknown option --relaod (pagestow's arguments follow \"--\")"},
      {{"--help", "x"}, "help"},
      {{"--run-timeout"}, "--run-timeout needs a number of seconds"},
      {{"--run-timeout", "0"}, "bad run timeout '0' (1 to 86400 seconds)"},
      {{"--run-timeout=86401"}, "bad run timeout '86401' (1 to 86400 seconds)"},
      {{"--run-timeout=999999"}, "bad run timeout '999999' (1 to 86400 seconds)"},
      {{"--run-timeout=-5"}, "bad run timeout '-5' (1 to 86400 seconds)"},
      {{"--reload=yes"}, "unknown option --reload=yes (pagestow's arguments follow \"--\")"},
  };
  for (const auto& c : cases) {
    serve_options o;
    EXPECT_EQ(parse(c.argv, o), c.message);
  }
}

}  // namespace
