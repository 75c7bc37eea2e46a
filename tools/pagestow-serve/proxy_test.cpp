// Unit tests of the pure parts of the forwarding to a device: the URL and the
// header rules.
#include "pagestow-serve/proxy.h"

#include <gtest/gtest.h>

namespace {

// The headers one a line, in the order the library keeps them (by name, without case).
std::string lines(const httplib::Headers& headers) {
  // A repeated header gives one line for each of its values, in the order they were added, so two
  // values under one name can be checked as plain text.
  std::string s;
  for (const auto& [name, value] : headers) s += name + ": " + value + "\n";
  return s;
}

// Each URL is parsed and then written out again by both formatting functions, so a row also shows
// that brackets taken off an IPv6 host come back. Port 80 stands in the address but is left out of
// the Host header, even where the URL spells it out.
TEST(Proxy, ReadsDeviceUrls) {
  const struct {
    const char* text;
    const char* host;
    int port;
    // All final slashes go: "/api/v1//" becomes "/api/v1" and "/" becomes "". A request target
    // brings its own leading slash, so a slash kept here would be doubled.
    const char* base;
    const char* address;  // as pages name it
    const char* host_header;
  } cases[] = {
      {"http://192.168.4.1", "192.168.4.1", 80, "", "http://192.168.4.1:80", "192.168.4.1"},
      {"http://127.0.0.1:8081/", "127.0.0.1", 8081, "", "http://127.0.0.1:8081", "127.0.0.1:8081"},
      {"HTTP://device.local:80/api/v1//", "device.local", 80, "/api/v1", "http://device.local:80/api/v1",
       "device.local"},
      {"http://[::1]:9000/x", "::1", 9000, "/x", "http://[::1]:9000/x", "[::1]:9000"},
      {"http://[fe80::1]", "fe80::1", 80, "", "http://[fe80::1]:80", "[fe80::1]"},
      {"http://h:65535", "h", 65535, "", "http://h:65535", "h:65535"},
  };
  for (const auto& c : cases) {
    device_url d;
    // A refused URL leaves d at its defaults, so the checks below would say nothing about the
    // parser; the test ends here instead.
    ASSERT_EQ(parse_device_url(c.text, d), "") << c.text;
    EXPECT_EQ(d.host, c.host) << c.text;
    EXPECT_EQ(d.port, c.port) << c.text;
    EXPECT_EQ(d.base, c.base) << c.text;
    EXPECT_EQ(device_address(d), c.address) << c.text;
    EXPECT_EQ(device_host(d), c.host_header) << c.text;
  }
}

TEST(Proxy, RefusesOtherUrls) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"https://10.0.0.2", "--proxy takes an http:// URL, not 'https://10.0.0.2'"},
      {"10.0.0.2:80", "--proxy takes an http:// URL, not '10.0.0.2:80'"},
      {"ws://10.0.0.2", "--proxy takes an http:// URL, not 'ws://10.0.0.2'"},
      {"http://", "--proxy URL 'http://' names no host"},
      {"http:///api", "--proxy URL 'http:///api' names no host"},
      {"http://:80", "--proxy URL 'http://:80' names no host"},
      {"http://h:", "bad port in --proxy URL 'http://h:'"},
      {"http://h:0", "bad port in --proxy URL 'http://h:0'"},
      {"http://h:65536", "bad port in --proxy URL 'http://h:65536'"},
      {"http://h:99999999999", "bad port in --proxy URL 'http://h:99999999999'"},
      {"http://h:8o", "bad port in --proxy URL 'http://h:8o'"},
      {"http://[::1]x", "bad port in --proxy URL 'http://[::1]x'"},
      {"http://[::1", "--proxy URL 'http://[::1' holds no ']' after its IPv6 address"},
      {"http://u:p@h", "--proxy URL 'http://u:p@h' may hold a host, a port and a path only"},
      {"http://h/a?b", "--proxy URL 'http://h/a?b' may hold a host, a port and a path only"},
      {"http://h/#a", "--proxy URL 'http://h/#a' may hold a host, a port and a path only"},
  };
  // The digit loop gives up once the number has passed 65535 and another digit follows:
  // 99999999999 stops at its sixth digit, with 99999 read, so the int cannot overflow. 65536 has
  // no further digit and is caught by the range check after the loop.
  for (const auto& c : cases) {
    device_url d;
    EXPECT_EQ(parse_device_url(c.text, d), c.message) << c.text;
  }
}

TEST(Proxy, HopByHopHeaders) {
  // Header names compare without case, so both fields are searched. The blanks around the commas
  // must be trimmed, or "X-Trace " and "x-debug" would not match.
  httplib::Headers message{{"Connection", "keep-alive, X-Trace ,x-debug"}, {"connection", "Private"}};
  const struct {
    // X-Traced and Trailers differ from a dropped name by one letter: whole names are compared,
    // not beginnings.
    const char* name;
    bool hop;
  } cases[] = {
      {"Connection", true},        {"keep-alive", true},   {"Proxy-Authenticate", true},
      {"proxy-authorization", true}, {"TE", true},         {"Trailer", true},
      {"transfer-encoding", true}, {"UPGRADE", true},      {"x-trace", true},
      {"X-Debug", true},           {"Private", true},      {"X-Traced", false},
      {"Content-Type", false},     {"Cookie", false},      {"Trailers", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_hop_by_hop(c.name, message), c.hop) << c.name;
  // With no Connection header to list it, the same name is an ordinary header and goes on.
  EXPECT_FALSE(is_hop_by_hop("X-Trace", httplib::Headers{{"Content-Type", "text/plain"}}));
}

TEST(Proxy, RequestHeadersForTheDevice) {
  device_url d;
  ASSERT_EQ(parse_device_url("http://10.0.0.2:8081/api", d), "");
  httplib::Request request;
  request.remote_addr = "127.0.0.1";
  request.headers = {
      {"Host", "127.0.0.1:8080"},   {"Connection", "keep-alive, X-Hop"}, {"Keep-Alive", "timeout=5"},
      {"X-Hop", "1"},               {"TE", "trailers"},                  {"Upgrade", "websocket"},
      {"Proxy-Authorization", "x"}, {"Transfer-Encoding", "chunked"},    {"Content-Length", "3"},
      {"Expect", "100-continue"},   {"X-Forwarded-For", "10.1.1.1"},     {"X-Forwarded-Proto", "https"},
      {"REMOTE_ADDR", "127.0.0.1"}, {"REMOTE_PORT", "5000"},             {"LOCAL_ADDR", "127.0.0.1"},
      {"LOCAL_PORT", "8080"},       {"Accept-Encoding", "gzip"},         {"Cookie", "a=1"},
      {"X-Custom", "one"},          {"X-Custom", "two"},                 {"Authorization", "Basic eDp5"},
  };
  // Accept-Encoding is still here because forward() erases it from the request only after building
  // the device's head. Content-Length is gone since forward() writes it from the body's size. The
  // browser's Host survives only as X-Forwarded-Host.
  EXPECT_EQ(lines(device_request_headers(request, d)),
            "Accept-Encoding: gzip\n"
            "Authorization: Basic eDp5\n"
            "Cookie: a=1\n"
            "Host: 10.0.0.2:8081\n"
            "X-Custom: one\n"
            "X-Custom: two\n"
            "X-Forwarded-For: 10.1.1.1, 127.0.0.1\n"
            "X-Forwarded-Host: 127.0.0.1:8080\n"
            "X-Forwarded-Proto: http\n");
}

TEST(Proxy, AnswerHeadersForTheBrowser) {
  device_url d;
  // No port means 80, so a Location may match with ":80" or without it.
  ASSERT_EQ(parse_device_url("http://dev/api", d), "");
  httplib::Headers answer{{"Connection", "close, X-Hop"}, {"X-Hop", "1"},
                          {"Keep-Alive", "timeout=5"},    {"Transfer-Encoding", "chunked"},
                          {"Trailer", "X-Sum"},           {"Content-Length", "10"},
                          {"Content-Type", "text/plain"}, {"Set-Cookie", "a=1"},
                          {"Set-Cookie", "b=2"},          {"Cache-Control", "max-age=60"},
                          {"X-Custom", "back"}};
  EXPECT_EQ(lines(browser_answer_headers(answer, d)),
            "Cache-Control: max-age=60\n"
            "Set-Cookie: a=1\n"
            "Set-Cookie: b=2\n"
            "X-Custom: back\n");

  const struct {
    const char* location;
    const char* local;
  } cases[] = {
      {"http://dev/api/index.html", "/index.html"},
      {"http://dev:80/api/a?b=1", "/a?b=1"},
      {"HTTP://DEV/api", "/"},
      {"http://dev/api?x", "/?x"},
      {"http://dev/apis/a", "http://dev/apis/a"},  // another path on the device
      {"http://dev/other", "http://dev/other"},
      {"http://dev:81/api/a", "http://dev:81/api/a"},
      {"http://elsewhere/api/a", "http://elsewhere/api/a"},
      {"/api/a", "/api/a"},
      {"page.html", "page.html"},
  };
  for (const auto& c : cases) {
    httplib::Headers moved{{"Location", c.location}};
    EXPECT_EQ(lines(browser_answer_headers(moved, d)), std::string("Location: ") + c.local + "\n") << c.location;
  }
}

}  // namespace

namespace {

// A head framed without doubt still cannot go on with a header of
// pagestow-serve's own, in any case of its name.
TEST(Proxy, AnswerHeadsThatCannotGoOn) {
  // Only the full names are refused, so X-Pagestow-Gated passes. The message repeats the name in
  // the device's own spelling, and forward() turns such a message into a 502 page.
  const struct {
    httplib::Headers headers;
    const char* fault;
  } cases[] = {
      {{{"Content-Length", "12"}, {"X-A", "a\tb"}, {"X-Pagestow", "1"}, {"X-Pagestow-Gated", "1"}}, ""},
      {{{"X-Pagestow-Gate", "1-2"}}, "the header X-Pagestow-Gate, which is pagestow-serve's own"},
      {{{"X-A", "1"}, {"x-pagestow-method", "GET"}}, "the header x-pagestow-method, which is pagestow-serve's own"},
      {{{"X-Pagestow-Content-Type", "text/html"}}, "the header X-Pagestow-Content-Type, which is pagestow-serve's own"},
      {{{"X-PAGESTOW-CONTENT-ENCODING", "gzip"}},
       "the header X-PAGESTOW-CONTENT-ENCODING, which is pagestow-serve's own"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_head_fault(c.headers), c.fault) << lines(c.headers);
}

}  // namespace
