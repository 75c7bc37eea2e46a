// Unit tests of where the library's answers end.
#include "pagestow-serve/answer_framing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// to_head goes to expect() before the answer is read, since the bytes alone do not tell that a
// HEAD request was asked.
struct answer_case {
  const char* what;
  bool to_head;
  std::string answer;  // one whole answer
};

// Each answer, followed by the next one's bytes, is taken whole and no
// further: at once and a byte at a time.
TEST(AnswerFraming, EachAnswerEndsWhereItsFramingSays) {
  // The HEAD and 304 answers promise 30 bytes that never come: a reader that went by the length
  // would eat into the next answer.
  const answer_case cases[] = {
      {"counted", false, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"},
      {"empty", false, "HTTP/1.1 200 OK\r\ncontent-length:0\r\n\r\n"},
      {"chunked", false, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
      {"to HEAD", true, "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n"},
      {"not modified", false, "HTTP/1.1 304 Not Modified\r\nContent-Length: 30\r\n\r\n"},
      {"no content", false, "HTTP/1.1 204 No Content\r\n\r\n"},
      {"after 100", false, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
  };
  const std::string next = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx";
  for (const answer_case& c : cases) {
    answer_end_reader reader;
    reader.expect(c.to_head);
    const std::string bytes = c.answer + next;
    // For "counted" the reader is offered 80 bytes, 41 of this answer and 39 of the next, and must
    // return 41.
    EXPECT_EQ(reader.take(bytes.data(), bytes.size()), c.answer.size()) << c.what;
    EXPECT_TRUE(reader.done()) << c.what;
    // A reader that is done takes nothing, so it needs a new expect() before the second pass.
    reader.expect(c.to_head);
    std::size_t taken = 0;
    for (std::size_t i = 0; i < bytes.size() && !reader.done(); ++i) taken += reader.take(bytes.data() + i, 1);
    EXPECT_EQ(taken, c.answer.size()) << c.what << ", a byte at a time";
    EXPECT_TRUE(reader.done()) << c.what << ", a byte at a time";
  }
}

TEST(AnswerFraming, WithoutLengthOrReadableHeadItEndsWithTheConnection) {
  answer_end_reader reader;
  reader.expect(false);
  const std::string open = "HTTP/1.1 200 OK\r\n\r\nabc";
  // With no length given, all 22 bytes belong to the answer, and more could follow.
  EXPECT_EQ(reader.take(open.data(), open.size()), open.size());
  EXPECT_TRUE(reader.until_close());
  EXPECT_FALSE(reader.done());
  // The reader is still in the middle of an open answer here; expect() must start it afresh.
  reader.expect(false);
  const std::string broken = "HTTP/1.1 2x0 OK\r\n\r\n";
  reader.take(broken.data(), broken.size());
  EXPECT_TRUE(reader.failed());
}

}  // namespace
