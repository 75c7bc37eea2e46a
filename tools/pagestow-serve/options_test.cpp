// Unit tests of the command line of pagestow-serve.
#include "pagestow-serve/options.h"

#include <gtest/gtest.h>

namespace {

// Parses argv, given without a program name, into a fresh serve_options. The reset lets a test
// reuse one object: without it, repeatable options such as --allow-host would pile up and the
// checks of defaults would see earlier values.
std::string parse(std::vector<const char*> argv, serve_options& out) {
  out = serve_options{};
  return parse_serve_options(static_cast<int>(argv.size()), argv.data(), out);
}

// Walks through accepted command lines: both ways to give a value ("--port 0" and "--port=9000"),
// the point where the program's own options end, and the defaults.
TEST(Options, OwnOptionsFirstThenPagestows) {
  serve_options o;
  ASSERT_EQ(parse({"--port", "0", "--reload", "--bind=0.0.0.0", "--pagestow", "/p", "--proxy", "http://10.0.0.2", "--",
                   "--check", "-d", "web"},
                  o),
            "");
  EXPECT_EQ(o.port, 0);
  EXPECT_TRUE(o.reload);
  // The --check behind "--" belongs to pagestow, so the program's own flag stays off and the word
  // shows up in arguments.
  EXPECT_FALSE(o.check);
  EXPECT_EQ(o.bind, "0.0.0.0");
  EXPECT_EQ(o.pagestow, "/p");
  EXPECT_EQ(o.proxy, "http://10.0.0.2");
  EXPECT_EQ(o.arguments, (std::vector<std::string>{"--check", "-d", "web"}));

  // The first argument that is not one of them begins pagestow's.
  ASSERT_EQ(parse({"--port=9000", "--check", "-d", "web", "--reload", "a.html"}, o), "");
  EXPECT_EQ(o.port, 9000);
  // Here --check stands before -d and is the program's own, while --reload comes after -d and is
  // handed on unread.
  EXPECT_TRUE(o.check);
  EXPECT_FALSE(o.reload);
  EXPECT_EQ(o.arguments, (std::vector<std::string>{"-d", "web", "--reload", "a.html"}));

  // The URL is kept as it was typed, brackets, port and path included; parsing does not take it
  // apart.
  ASSERT_EQ(parse({"--proxy=http://[::1]:81/api", "a.html"}, o), "");
  EXPECT_EQ(o.proxy, "http://[::1]:81/api");

  // The two ends of the accepted range, 86400 and 1 second. The second command line also shows
  // that pagestow's arguments may be missing without a message.
  ASSERT_EQ(parse({"--run-timeout", "86400", "a.html"}, o), "");
  EXPECT_EQ(o.run_timeout, 86400);
  ASSERT_EQ(parse({"--run-timeout=1"}, o), "");
  EXPECT_EQ(o.run_timeout, 1);

  ASSERT_EQ(parse({"--allow-host", "dev.example", "--allow-host=any", "--max-body", "2G", "--max-headers=7",
                   "--max-header-bytes", "64k", "a.html"},
                  o),
            "");
  EXPECT_EQ(o.allow_hosts, (std::vector<std::string>{"dev.example", "any"}));
  // "2G" is 2 * 1024^3 = 2147483648, which needs the 64-bit operand on the left of the shift.
  EXPECT_EQ(o.limits.body_bytes, std::uint64_t(2) << 30);
  EXPECT_EQ(o.limits.header_count, 7u);
  // The unit is read in either case: "64k" is 65536 bytes.
  EXPECT_EQ(o.limits.header_bytes, 64u << 10);
  ASSERT_EQ(parse({"--max-body=100"}, o), "");
  EXPECT_EQ(o.limits.body_bytes, 100u);

  // An empty command line is accepted and leaves the defaults, which the help texts also quote
  // (64M, 100, 32K, 8080).
  ASSERT_EQ(parse({}, o), "");
  EXPECT_EQ(o.limits.body_bytes, std::uint64_t(64) << 20);
  EXPECT_EQ(o.limits.header_count, 100u);
  EXPECT_EQ(o.limits.header_bytes, 32u << 10);
  EXPECT_TRUE(o.allow_hosts.empty());
  EXPECT_EQ(o.run_timeout, 120);
  EXPECT_EQ(o.port, 8080);
  EXPECT_EQ(o.bind, "127.0.0.1");
}

// Pairs each bad command line with its exact message, so rewording a message means changing it
// here too. The numeric cases sit just outside the limits: port 65536, 86401 seconds, 100001
// header lines.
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
      {{"--allow-host"}, "--allow-host needs a name"},
      {{"--allow-host="}, "--allow-host needs a name"},
      {{"--max-body"}, "--max-body needs a size"},
      {{"--max-body=0"}, "bad value '0' for --max-body"},
      {{"--max-body=12T"}, "bad value '12T' for --max-body"},
      {{"--max-body=M"}, "bad value 'M' for --max-body"},
      {{"--max-body=-1"}, "bad value '-1' for --max-body"},
      {{"--max-body=99999999999999999999"}, "bad value '99999999999999999999' for --max-body"},
      {{"--max-headers", "100001"}, "bad value '100001' for --max-headers"},
      {{"--max-headers"}, "--max-headers needs a value"},
      {{"--max-header-bytes=17M"}, "bad value '17M' for --max-header-bytes"},
  };
  // Each case gets its own object, so what one refused line stored cannot influence the next.
  for (const auto& c : cases) {
    serve_options o;
    EXPECT_EQ(parse(c.argv, o), c.message);
  }
}

}  // namespace

// Tells a "--" that directly follows the program's options from one further on: after "web" the
// arguments have already begun, so it stays among them and after_dashes remains false.
TEST(Options, RulesOfAFolder) {
  serve_options o;
  ASSERT_EQ(parse({"--rules", "r.txt", "--port=0", "web", "--", "-r", "/ui"}, o), "");
  EXPECT_EQ(o.rules, "r.txt");
  EXPECT_FALSE(o.after_dashes);
  EXPECT_EQ(o.arguments, (std::vector<std::string>{"web", "--", "-r", "/ui"}));
  // Options of the program may precede the "--"; it still counts as coming first, and is not kept
  // as an argument.
  ASSERT_EQ(parse({"--reload", "--", "web"}, o), "");
  EXPECT_TRUE(o.after_dashes);
  EXPECT_EQ(parse({"--rules"}, o), "--rules needs a file");
}
