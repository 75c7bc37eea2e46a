// Unit tests of whitespace compaction and the leaving out of a removed
// comment's blanked bytes, seen in the value lists the emitter writes.
#include "pagestow/compaction.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pagestow/emit_test_helpers.h"
#include "test_support.h"

namespace {

TEST(Compaction, WhitespaceCompactionOfMarkup) {
  struct row {
    std::string content;
    std::string values;
  } rows[] = {
      // Runs between two other bytes.
      {"a\r\n    b", "97,13,10,98"},
      {"a   \r\nb", "97,32,32,32,98"},
      {"a\r\n\r\nb", "97,13,10,13,10,98"},
      {"a\r\n   \r\nb", "97,13,10,98"},
      {"a\r\n\t\r\n\r\nb", "97,13,10,98"},
      {"a \t b", "97,32,9,32,98"},
      {"a \r\n\r\n b", "97,32,98"},
      {"a\n\v\f\tb", "97,10,98"},
      {"a\v\f\r\nb", "97,11,12,98"},
      {"a\rb\n c", "97,13,98,10,99"},
      // Bytes 0x80 to 0xFF and NUL are never whitespace: they end a run.
      {"a\n\xA0 b", "97,10,160,32,98"},
      {"a\n\x85 b", "97,10,133,32,98"},
      {"a\n\xFF\n b", "97,10,255,10,98"},
      // The first and the last run follow the same rule.
      {"  \r\nx", "32,32,120"},
      {"\r\n  x", "13,10,120"},
      {"x\r\n  ", "120,13,10,"},
      {"x \t\r\n", "120,32,9,"},
      {"x\v\n", "120,11,"},
      {"\n \n", "10,"},
      {" ", "32"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(show(r.content));
    EXPECT_EQ(show(array_body(emit({r.content, "page.html"}))), show("\r\n" + r.values + "\r\n"));
  }
}

TEST(Compaction, CompactionStartsAfreshForEachResource) {
  memory_output m;
  std::string first = "a \n", second = "\n  b";
  emit_resource(m.out, in_hand(0, plain_entry, first, "one.xml"), run_settings{});
  const std::size_t first_size = m.bytes().size();
  emit_resource(m.out, in_hand(1, plain_entry, second, "two.xml"), run_settings{});
  const std::string both = m.bytes();
  EXPECT_EQ(show(array_body(both.substr(0, first_size))), show("\r\n97,32,\r\n"));
  EXPECT_EQ(show(array_body(both.substr(first_size))), show("\r\n10,98\r\n"));
}

// The bytes written for content by the byte-at-a-time rule: a left-out NUL
// changes nothing; a line break is dropped when a blank was seen in its run, a
// blank when a line break was; any other byte clears both flags.
std::string compacted_by_rule(const std::string& content, bool skip_nul, bool& last_written) {
  std::string written;
  bool line_break_seen = false, blank_seen = false;
  last_written = false;
  for (char ch : content) {
    const unsigned char c = static_cast<unsigned char>(ch);
    bool keep = true;
    if (skip_nul && c == 0) {
      keep = false;
    } else if (c == '\r' || c == '\n') {
      line_break_seen = true;
      keep = !blank_seen;
    } else if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
      blank_seen = true;
      keep = !line_break_seen;
    } else {
      line_break_seen = blank_seen = false;
    }
    if (keep) written += ch;
    last_written = keep;
  }
  return written;
}

TEST(Compaction, LongMarkupFollowsTheByteRule) {
  // Runs of every length and mix, so that runs begin, change kind and end at
  // every position of the blocks the emitter works in, and go on across them.
  const char alphabet[] = {' ', '\t', '\v', '\f', '\r', '\n', '\0', 'a', '<', '\x85', '\xA0'};
  std::mt19937 random(2024);
  for (std::size_t n : {1u, 7u, 8u, 9u, 63u, 64u, 65u, 127u, 4095u, 4096u, 4097u, 8191u, 30000u}) {
    for (bool skip_nul : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (skip_nul ? " bytes, NUL bytes left out" : " bytes"));
      std::string content;
      while (content.size() < n) {
        // A stretch of one byte, or of whitespace bytes picked at random.
        const std::size_t length = 1 + random() % (random() % 4 == 0 ? 90 : 6);
        const bool mixed = random() % 2;
        const char c = alphabet[random() % sizeof alphabet];
        for (std::size_t i = 0; i < length; i++)
          content += mixed ? alphabet[random() % 7] : c;
      }
      content.resize(n);
      bool last_written = false;
      const std::string written = compacted_by_rule(content, skip_nul, last_written);
      EXPECT_TRUE(same_bytes(array_body(emit({content, "page.html", skip_nul})),
                             (written.empty() ? "\r\n0" : value_list(written, last_written)) +
                                 "\r\n"));
    }
  }
}

}  // namespace
