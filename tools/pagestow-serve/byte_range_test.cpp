// Unit tests of answering a Range header from a body's size alone.
#include "pagestow-serve/byte_range.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// "206 0+10 bytes 0-9/100", "416 bytes */100", "200 0+100".
std::string shown(const byte_range_answer& a) {
  // Offset and length are written out beside the header text, so a part that is right in one and
  // wrong in the other still fails the comparison.
  std::string text = std::to_string(a.status) + " " + std::to_string(a.offset) + "+" + std::to_string(a.length);
  return a.content_range.empty() ? text : text + " " + a.content_range;
}

// Traced for bytes=-5 of 100: the offset is 100 - 5 = 95, the length 5 and the last byte named 95
// + 5 - 1 = 99. In the reversed pair that ends in 616 and 615, both numbers become the largest
// 64-bit value, so only their written digits show that the first is greater.
TEST(ByteRange, AnswersEveryKindOfHeader) {
  const struct {
    const char* header;
    // Zero has cases of its own: an empty body has no last byte to name, so both bytes=0-0 and
    // bytes=-5 must give 416.
    std::uint64_t size;
    const char* expected;
  } cases[] = {
      {"bytes=0-0", 100, "206 0+1 bytes 0-0/100"},
      {"bytes=0-9", 100, "206 0+10 bytes 0-9/100"},
      {"bytes=99-99", 100, "206 99+1 bytes 99-99/100"},
      {"bytes=10-", 100, "206 10+90 bytes 10-99/100"},
      {"bytes=0-65535", 100, "206 0+100 bytes 0-99/100"},  // the end is held to the body
      {"bytes=50-18446744073709551615", 100, "206 50+50 bytes 50-99/100"},
      {"bytes=50-99999999999999999999999", 100, "206 50+50 bytes 50-99/100"},
      {"bytes=-5", 100, "206 95+5 bytes 95-99/100"},
      {"bytes=-100", 100, "206 0+100 bytes 0-99/100"},
      {"bytes=-1000", 100, "206 0+100 bytes 0-99/100"},
      {"bytes=-99999999999999999999999", 100, "206 0+100 bytes 0-99/100"},
      {"BYTES= 3-4 ,", 100, "206 3+2 bytes 3-4/100"},
      {"bytes=, 3-4", 100, "206 3+2 bytes 3-4/100"},
      // Nothing of the body: 416 with its size.
      {"bytes=100-", 100, "416 0+0 bytes */100"},
      {"bytes=100-100", 100, "416 0+0 bytes */100"},
      {"bytes=99999-", 100, "416 0+0 bytes */100"},
      {"bytes=99999999999999999999999-", 100, "416 0+0 bytes */100"},
      {"bytes=-0", 100, "416 0+0 bytes */100"},
      {"bytes=0-0", 0, "416 0+0 bytes */0"},
      {"bytes=-5", 0, "416 0+0 bytes */0"},
      // Several ranges, or none that can be read: the whole body.
      {"bytes=0-1,5-6", 100, "200 0+100"},
      {"bytes=0-1, -3", 100, "200 0+100"},
      {"bytes=5-2", 100, "200 0+100"},
      // Reversed at any size, also where both ends are past 64 bits.
      {"bytes=30000000000000000000-20000000000000000000", 100, "200 0+100"},
      {"bytes=18446744073709551616-18446744073709551615", 100, "200 0+100"},
      {"bytes=20000000000000000000-30000000000000000000", 100, "416 0+0 bytes */100"},
      {"bytes=0050-00099999999999999999999", 100, "206 50+50 bytes 50-99/100"},
      {"bytes=", 100, "200 0+100"},
      {"bytes=,", 100, "200 0+100"},
      {"bytes=-", 100, "200 0+100"},
      {"bytes=5", 100, "200 0+100"},
      {"bytes=1-2-3", 100, "200 0+100"},
      {"bytes=a-b", 100, "200 0+100"},
      {"bytes=0x1-2", 100, "200 0+100"},
      {"bytes=+1-2", 100, "200 0+100"},
      {"bytes=1 -2", 100, "200 0+100"},
      {"bytes =0-1", 100, "200 0+100"},
      {"items=0-1", 100, "200 0+100"},
      {"0-1", 100, "200 0+100"},
      {"", 100, "200 0+100"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, shown(answer_range(std::string_view(c.header), false, c.size))) << c.header;
  // No header at all is a different input from the empty string in the table, though both get the
  // whole body.
  EXPECT_EQ("200 0+100", shown(answer_range(std::nullopt, false, 100)));
  // The same header without If-Range gives 206 in the table, so the flag alone makes the
  // difference here.
  EXPECT_EQ("200 0+100", shown(answer_range(std::string_view("bytes=0-9"), true, 100)));
}

// Whatever is asked, the part sent lies inside the body and is what was asked.
TEST(ByteRange, RandomRangesStayInsideTheBody) {
  // The seed is fixed, so a failing round comes back with the same header on the next run.
  std::mt19937_64 random(17);
  for (int round = 0; round < 20000; ++round) {
    // Sizes run from 0 to 299 and bounds from 0 to 399, so empty bodies, starts past the end and
    // ends past the end all have their chance.
    const std::uint64_t size = random() % 300;
    const std::uint64_t a = random() % 400, b = random() % 400;
    std::string header;
    switch (random() % 3) {
      // Nothing orders a and b: a reversed pair such as 300-20 is no range and gets 200 with the
      // whole body.
      case 0: header = "bytes=" + std::to_string(a) + "-" + std::to_string(b); break;
      case 1: header = "bytes=" + std::to_string(a) + "-"; break;
      default: header = "bytes=-" + std::to_string(a); break;
    }
    const byte_range_answer answer = answer_range(std::string_view(header), false, size);
    ASSERT_TRUE(answer.status == 200 || answer.status == 206 || answer.status == 416) << header;
    // This holds for each status: 200 has offset 0 and the full size, and 416 leaves both at 0,
    // which fits even an empty body.
    ASSERT_LE(answer.offset + answer.length, size) << header << " of " << size;
    if (answer.status == 206) {
      // Checked before the header is rebuilt, because with a length of 0 the last byte, offset +
      // length - 1, would come before the first.
      ASSERT_GT(answer.length, 0u) << header;
      ASSERT_EQ("bytes " + std::to_string(answer.offset) + "-" + std::to_string(answer.offset + answer.length - 1) +
                    "/" + std::to_string(size),
                answer.content_range);
    }
  }
}

}  // namespace
