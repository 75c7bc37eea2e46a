/*
 * Runs a table of raw answer bytes through answer_head_reader and compares a one-line summary of
 * the outcome with the expected text. Each case is fed three times, cut into different pieces, and
 * has a single expected text, so where the bytes are cut must change neither the result, nor the
 * fault, nor the count of bytes used. A new case needs a row in the table alone, with the summary
 * that read() builds for it.
 */
#include "pagestow-serve/device_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// The head read from bytes given in pieces of piece bytes, shown as one line:
// "done <used> <status> [name=value]... body=<kind>[:<length>]", the fault,
// or "more" when it wants more bytes.
std::string read(const std::string& bytes, std::size_t piece, bool to_head = false,
                 const framing_limits& limits = framing_limits()) {
  // A new reader for each call, so nothing kept from one case or piece size can reach the next.
  answer_head_reader reader(limits, to_head);
  // Counts the bytes of dropped interim answers too: the case with a 100 and a 103 expects 25 + 44
  // + 19 = 88, although only the 200 is shown.
  std::size_t used = 0;
  // The position advances by whole pieces, while used adds up what take() returns. In the first
  // case the head is 51 bytes; with pieces of 7, the eighth starts at 49 and take() has to return
  // 2 for it, leaving the body bytes uncounted. For bytes that are not empty, piece must not be 0,
  // or the loop would stay in place.
  for (std::size_t at = 0; at < bytes.size() && !reader.done() && !reader.failed(); at += piece)
    used += reader.take(bytes.data() + at, std::min(piece, bytes.size() - at));
  // A fault replaces the whole summary, so the failing cases compare the exact wording of the
  // message and not how many bytes were used.
  if (reader.failed()) return reader.fault();
  if (!reader.done()) return "more";
  const answer_head& h = reader.head();
  std::string out = "done " + std::to_string(used) + " " + std::to_string(h.status);
  for (const auto& [name, value] : h.headers) out += " [" + name + "=" + value + "]";
  // Indexed by the numeric value of the body kind, so these words must stay in the order of the
  // enumerators' values.
  const char* kinds[] = {"none", "length", "chunked", "until_close"};
  out += std::string(" body=") + kinds[static_cast<int>(h.body)];
  // Shown apart from the kind, because a length can be announced where no body follows: the 304
  // with Content-Length: 9 expects "none:9", the 204 without one plain "none".
  if (h.has_length) out += ":" + std::to_string(h.length);
  return out;
}

TEST(DeviceAnswer, HeadsInAnyPieces) {
  // Limits low enough for short cases to reach one at a time. Three headers of 6 bytes make a head
  // of 37 bytes, which breaks only the count; one header with 50 letters makes 74 and breaks only
  // the size. Three 100 answers of 25 bytes each make 75, so interim heads count together towards
  // the 60.
  framing_limits small;
  small.header_count = 2;
  small.header_bytes = 60;
  // These are 17 bytes, the base of the expected counts: with "Content-Length: 0" and its line end
  // (19) and the empty line (2), the head uses 38.
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const struct {
    // A std::string and not a C string, because one case holds a NUL byte and has to give its
    // length of 12 explicitly.
    std::string bytes;
    std::string expected;
    // The defaults let most rows stop after the expected text.
    bool to_head = false;
    framing_limits limits = framing_limits();
  } cases[] = {
      // Framed, as a client reads the body.
      {ok + "Content-Length: 2\r\nX-A:  a b \t\r\n\r\nokNEXT", "done 51 200 [Content-Length=2] [X-A=a b] body=length:2"},
      {ok + "Content-Length: 0\r\n\r\n", "done 38 200 [Content-Length=0] body=none:0"},
      {ok + "Content-Length: 5, 5\r\n\r\n", "done 41 200 [Content-Length=5, 5] body=length:5"},
      {ok + "Transfer-Encoding: Chunked\r\n\r\n5\r\n", "done 47 200 [Transfer-Encoding=Chunked] body=chunked"},
      {ok + "\r\nuntil the end", "done 19 200 body=until_close"},
      {"HTTP/1.0 200\r\n\r\n", "done 16 200 body=until_close"},
      {"HTTP/1.1 404 \r\n\r\n", "done 17 404 body=until_close"},
      {ok + "Content-Length: 9\r\n\r\n", "done 38 200 [Content-Length=9] body=none:9", true},
      {"HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n", "done 48 304 [Content-Length=9] body=none:9"},
      {"HTTP/1.1 204 No Content\r\n\r\n", "done 27 204 body=none"},
      // Values as sent: no %XX decoding, an empty value kept.
      {ok + "X-A: 100%25 a%0d%0aSet-Cookie: x\r\nX-B:\r\n\r\n",
       "done 59 200 [X-A=100%25 a%0d%0aSet-Cookie: x] [X-B=] body=until_close"},
      {ok + "X-A: caf\xc3\xa9\r\n\r\n", "done 31 200 [X-A=caf\xc3\xa9] body=until_close"},
      // Interim answers dropped, a 101 refused.
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n" + ok + "\r\n",
       "done 88 200 body=until_close"},
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n",
       "a 101 Switching Protocols: no upgrade goes through pagestow-serve"},
      // The status line.
      {"HTTP/1.2 200 OK\r\n", "a status line that does not begin with HTTP/1.0 or HTTP/1.1 and one space"},
      {"HTTP/2 200\r\n", "a status line that does not begin with HTTP/1.0 or HTTP/1.1 and one space"},
      {"http/1.1 200 OK\r\n", "a status line that does not begin with HTTP/1.0 or HTTP/1.1 and one space"},
      {"HTTP/1.1  200 OK\r\n", "a status line without a status of three digits"},
      {"HTTP/1.1 20 OK\r\n", "a status line without a status of three digits"},
      {"HTTP/1.1 2000 OK\r\n", "a status line without a status of three digits"},
      {"HTTP/1.1 099 OK\r\n", "the status 99, which is not between 100 and 599"},
      {"HTTP/1.1 600 OK\r\n", "the status 600, which is not between 100 and 599"},
      {"HTTP/1.1 200 OK\n\r\n", "a line ends in LF without CR"},
      {"HTTP/1.1 200 OK\rX\r\n", "a CR without LF in the status line"},
      {"HTTP/1.1 200 O\x01K\r\n", "a control byte in the status line"},
      // Header lines: CR LF only, token names, no folds, no control bytes.
      {ok + "X-A: a\nSet-Cookie: evil=1\r\n\r\n", "an LF in the value of X-A"},
      {ok + "X-A: a\rSet-Cookie: evil=1\r\n\r\n", "a CR in the value of X-A"},
      {ok + "X-A: a\r\n\n", "a line ends in LF without CR"},
      {ok + "X-A: a\r\n\rX", "a CR without LF after the header lines"},
      {ok + "X-A: a\r\n b\r\n\r\n", "a header line continues the one before (a folded header)"},
      {ok + "X-A: a\r\n\tb\r\n\r\n", "a header line continues the one before (a folded header)"},
      {ok + "X-A : a\r\n\r\n", "a space between the header name X-A and its colon"},
      {ok + "X(A): a\r\n\r\n", "a header name that names may not be, after 'X'"},
      {ok + "X-A\r\n\r\n", "a header name that names may not be, after 'X-A'"},
      {ok + ":a\r\n\r\n", "a header line does not begin with a name"},
      {ok + std::string("X-A: a\0b\r\n\r\n", 12), "a control byte in the value of X-A"},
      {ok + "X-A: a\x7f\r\n\r\n", "a control byte in the value of X-A"},
      // The body's framing.
      {ok + "Content-Length: abc\r\n\r\n", "a Content-Length that is not one decimal number: 'abc'"},
      {ok + "Content-Length: -1\r\n\r\n", "a Content-Length that is not one decimal number: '-1'"},
      {ok + "Content-Length:\r\n\r\n", "a Content-Length that is not one decimal number: ''"},
      {ok + "Content-Length: 3\r\ncontent-length: 4\r\n\r\n", "a Content-Length that is not one decimal number: '4'"},
      {ok + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n", "both Content-Length and Transfer-Encoding"},
      {ok + "Transfer-Encoding: gzip\r\n\r\n", "the transfer coding 'gzip', which cannot be passed on"},
      {ok + "Transfer-Encoding: gzip, chunked\r\n\r\n", "the transfer coding 'gzip, chunked', which cannot be passed on"},
      {ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       "the transfer coding 'chunked,chunked', which cannot be passed on"},
      {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "Transfer-Encoding in an HTTP/1.0 answer"},
      // Bounded.
      {ok + "A: 1\r\nB: 2\r\nC: 3\r\n\r\n", "more than 2 header lines", false, small},
      {ok + "A: " + std::string(50, 'a') + "\r\n\r\n", "an answer head longer than 60 bytes", false, small},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n",
       "an answer head longer than 60 bytes", false, small},
      {ok + "X-A: a\r\n", "more"},
  };
  for (const auto& c : cases) {
    // Single bytes separate every CR from its LF, sevens put the cuts at varying places in names
    // and values, and the full size hands everything over in one call.
    for (std::size_t piece : {std::size_t(1), std::size_t(7), c.bytes.size()}) {
      EXPECT_EQ(read(c.bytes, piece, c.to_head, c.limits), c.expected) << show(c.bytes) << " in pieces of " << piece;
    }
  }
}

}  // namespace
