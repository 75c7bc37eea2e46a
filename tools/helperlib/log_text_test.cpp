/*
 * Compares the output of both escaping functions byte for byte with what a log line or a report
 * should show, from plain paths to control bytes and malformed UTF-8.
 */
#include "helperlib/log_text.h"

#include <gtest/gtest.h>

TEST(LogText, ControlBytesPercentAndBrokenUtf8Escaped) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"/plain/path?x=1", "/plain/path?x=1"},
      {"/a\nb\r\tc", "/a%0Ab%0D%09c"},
      {"/\x1b[31mred", "/%1B[31mred"},
      {"/100%", "/100%25"},
      {std::string("/\0/\x7f", 4), "/%00/%7F"},
      {"/caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x98\x80", "/caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x98\x80"},
      {"/\xc2\x9b" "1m", "/%C2%9B1m"},              // a control character in UTF-8
      {"/\xff\xfe", "/%FF%FE"},
      {"/\xc3", "/%C3"},                            // cut off
      {"/\xc0\xaf", "/%C0%AF"},                     // overlong
      {"/\xed\xa0\x80", "/%ED%A0%80"},              // a surrogate
      {"/\xf4\x90\x80\x80", "/%F4%90%80%80"},       // past U+10FFFF
      {"/\xe2\x82", "/%E2%82"},
  };
  // The message is the expected text, which tells the failing row without printing raw control
  // bytes.
  for (const auto& c : cases) EXPECT_EQ(escaped_for_log(c.text), c.expected) << c.expected;
}

TEST(LogText, ReportTextKeepsPercentAndTabs) {
  // The length 12 is needed: without it the string would end at the NUL, before the escape byte.
  EXPECT_EQ("50%\tof %00%1B[2J", escaped_controls(std::string("50%\tof \0\x1b[2J", 12)));
  EXPECT_EQ("caf\xc3\xa9 %FF", escaped_controls("caf\xc3\xa9 \xff"));
}
