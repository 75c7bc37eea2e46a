/*
 * Checks the request head reader and the chunked decoder through tables of raw bytes and expected
 * results. Two helpers, read and decode, feed the bytes in pieces of a chosen size and turn the
 * outcome into one line of text, which the tests compare whole. Each input is run with several
 * piece sizes and must give the same text, so a result that depends on where the bytes are split
 * shows up as a failure.
 */
#include "pagestow-serve/request_framing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The head read from bytes given in pieces of piece bytes, shown as one line:
// "done <used> <method> <target> [name=value]... body=<kind>:<length>" or
// "<status> <reason>", or "more" when it wants more bytes.
std::string read(const std::string& bytes, std::size_t piece, const framing_limits& limits = framing_limits()) {
  // The reader keeps a reference to limits, not a copy. The default argument lives until the end
  // of the full expression that calls read, which is long enough.
  request_head_reader reader(limits);
  std::size_t used = 0;
  // Stepping by piece whatever take() returned is right only because it uses a whole piece unless
  // it is done or has failed, and either ends the loop.
  for (std::size_t at = 0; at < bytes.size() && !reader.done() && !reader.failed(); at += piece)
    used += reader.take(bytes.data() + at, std::min(piece, bytes.size() - at));
  // Asked before done(): a head refused at its empty line, such as one without Host, is both done
  // and failed.
  if (reader.failed()) return std::to_string(reader.error().status) + " " + reader.error().reason;
  if (!reader.done()) return "more";
  const request_head& h = reader.head();
  std::string out = "done " + std::to_string(used) + " " + h.method + " " + h.target;
  for (const auto& [name, value] : h.headers) out += " [" + name + "=" + value + "]";
  // Indexed by the value of body_framing, so the names must stay in the order of its enumerators.
  const char* kinds[] = {"none", "length", "chunked"};
  // The length is 0 for chunked as well, since only a Content-Length sets it.
  return out + " body=" + kinds[static_cast<int>(h.body)] + ":" + std::to_string(h.length);
}

// Covers accepted heads, an unfinished one and refusals. "done 27" is 16 bytes of request line, 9
// of Host and 2 of the empty line; the bytes of NEXT after it must not be counted.
TEST(RequestFraming, HeadsInAnyPieces) {
  // Low limits keep the inputs for them short. The heads that test the header count and the body
  // size are 43 and 47 bytes long, below the 80, so they reach their own check first.
  framing_limits small;
  small.header_count = 3;
  small.header_bytes = 80;
  small.body_bytes = 10;
  const struct {
    std::string bytes;
    // Holds the full reason text, so rewording a message in the reader means changing it here too.
    std::string expected;
    framing_limits limits;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\nNEXT", "done 27 GET / [Host=a] body=none:0", {}},
      {"POST /p?q HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nX:  v w \t\r\n\r\n",
       "done 61 POST /p?q [Host=a] [Content-Length=5] [X=v w] body=length:5", {}},
      {"PUT / HTTP/1.1\r\nHost: a\r\nContent-Length: 4, 4\r\n\r\n",
       "done 49 PUT / [Host=a] [Content-Length=4, 4] body=length:4", {}},
      {"POST / HTTP/1.1\r\nHost: a\r\ntransfer-encoding: Chunked\r\n\r\n",
       "done 56 POST / [Host=a] [transfer-encoding=Chunked] body=chunked:0", {}},
      {"GET / HTTP/1.0\r\nHost: a\r\n\r\n", "done 27 GET / [Host=a] body=none:0", {}},
      {"GET / HTTP/1.0\r\n\r\n", "400 no Host header", {}},
      {"GET / HTTP/1.0\r\nHost: a\r\nHost: a\r\n\r\n", "400 more than one Host header", {}},
      {"GET / HTTP/1.1\r\nHost: \t\r\n\r\n", "400 an empty Host header", {}},
      {"GET / HTTP/1.1\r\nHost:\r\n\r\n", "400 an empty Host header", {}},
      {"GET / HTTP/1.1\r\nHost: a\r\n", "more", {}},
      {"GET / HTTP/1.1\r\n\r\n", "400 no Host header", {}},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "400 more than one Host header", {}},
      {"GET  / HTTP/1.1\r\n", "400 the request target holds a space or a control byte", {}},
      {" GET / HTTP/1.1\r\n", "400 the request line does not begin with a method and one space", {}},
      {"GET / HTTP/2.0\r\n", "505 the request line names no HTTP/1.x version", {}},
      {"GET / HTTP/1.1\n", "400 the request line names no HTTP/1.x version", {}},
      {"GET / HTTP/1.1\r\nHost : a\r\n", "400 a space between the header name Host and its colon", {}},
      {"GET / HTTP/1.1\r\nHost: a\r\n b\r\n", "400 a header line continues the one before (a folded header)", {}},
      {"GET / HTTP/1.1\r\nHost: a\rb\r\n", "400 a CR without LF in the value of Host", {}},
      {"GET / HTTP/1.1\r\nHost: a\nX: b\r\n", "400 a line ends in LF without CR", {}},
      {std::string("GET / HTTP/1.1\r\nHost: a\0b\r\n", 28), "400 a control byte in the value of Host", {}},
      {"GET / HTTP/1.1\r\n[x]: a\r\n", "400 a header line does not begin with a name", {}},
      {"GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
       "400 both Content-Length and Transfer-Encoding", {}},
      {"GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 1, 2\r\n\r\n", "400 a Content-Length that is not one number", {}},
      {"GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 0x10\r\n\r\n", "400 a Content-Length that is not one number", {}},
      {"GET / HTTP/1.1\r\nHost: a\r\nContent-Length:\r\n\r\n", "400 a Content-Length that is not one number", {}},
      {"GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999999999999999\r\n\r\n",
       "400 a Content-Length that is not one number", {}},
      {"GET / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n",
       "501 the transfer coding 'gzip' is not supported", {}},
      {"GET / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       "400 chunked is not the last transfer coding", {}},
      {"GET / HTTP/1.0\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", "400 Transfer-Encoding in an HTTP/1.0 request", {}},
      {"GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 11\r\n\r\n",
       "413 a body of 11 bytes, more than the limit of 10", small},
      {"GET / HTTP/1.1\r\nHost: a\r\nA: 1\r\nB: 2\r\nC: 3\r\n", "431 more than 3 header lines", small},
      {"GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(80, 'x'), "431 the request head is longer than 80 bytes",
       small},
      {"GET /" + std::string(8200, 'a'), "414 a request target longer than 8192 bytes", {}},
      {"GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(8200, 'a'), "431 a header line longer than 8192 bytes", {}},
  };
  for (const auto& c : cases) {
    // 100000 is more than any input here and gives it whole; 1 splits between every two bytes, and
    // 3 puts the splits at changing places within lines.
    for (std::size_t piece : {std::size_t(100000), std::size_t(1), std::size_t(3)}) {
      // Cut to 80 bytes because some inputs run to more than 8000.
      SCOPED_TRACE(c.bytes.substr(0, 80) + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(read(c.bytes, piece, c.limits), c.expected);
    }
  }
}

// The data of a chunked body given whole, then "| <used> done", "| <used>
// more" or "| <status> <reason>".
std::string decode(const std::string& bytes, std::uint64_t limit = 1000, std::size_t piece = 100000) {
  // The default limit of 1000 is reached exactly by the chunk of size 3e8, so the one-byte chunk
  // after it is the first to go over.
  chunked_decoder decoder(limit);
  std::string data;
  std::size_t used = 0;
  for (std::size_t at = 0; at < bytes.size() && !decoder.done() && !decoder.failed(); at += piece)
    used += decoder.take(bytes.data() + at, std::min(piece, bytes.size() - at), data);
  // The decoded data comes first, so a failure also shows what was passed on before it: a chunk of
  // size 3 followed by "hello" gives "hel" and then the error.
  if (decoder.failed()) return data + "| " + std::to_string(decoder.error().status) + " " + decoder.error().reason;
  return data + "| " + std::to_string(used) + (decoder.done() ? " done" : " more");
}

// "5", "hello" and "0" with their line ends and the empty line make 15 bytes, and NEXT is left
// over. Other cases cover upper-case and zero-padded sizes, extensions, dropped trailer lines and
// bodies that stop halfway. The input with a NUL is built with an explicit length, as the literal
// would otherwise end at that byte.
TEST(RequestFraming, ChunkedBodies) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"5\r\nhello\r\n0\r\n\r\nNEXT", "hello| 15 done"},
      {"5;a=b;c\r\nhello\r\nA \r\n0123456789\r\n0\r\nX: 1\r\nY: 2\r\n\r\n", "hello0123456789| 49 done"},
      {"00005\r\nhello\r\n000\r\n\r\n", "hello| 21 done"},
      {"5\r\nhel", "hel| 6 more"},
      {"5\r\nhello\r\n", "hello| 10 more"},
      {"zz\r\n", "| 400 a chunk size that is not a hex number"},
      {"\r\n", "| 400 a chunk size that is not a hex number"},
      {"-1\r\n", "| 400 a chunk size that is not a hex number"},
      {"0x5\r\nhello\r\n", "| 400 a chunk size that is not a hex number"},
      {"1000000000000005\r\n", "| 400 a chunk size of more than 15 hex digits"},
      {"5\nhello", "| 400 a chunk size that is not a hex number"},
      {"5\rhello", "| 400 a CR without LF after a chunk size"},
      {"3\r\nhello\r\n", "hel| 400 a chunk longer than its size"},
      {"3\r\nhel\rX", "hel| 400 a CR without LF after a chunk"},
      {"0\r\n\r", "| 4 more"},
      {"0\r\n\rX", "| 400 a CR without LF after the last chunk"},
      {"0\r\n:bad\r\n\r\n", "| 400 a bad trailer line after the last chunk"},
      {"3e8\r\n" + std::string(1000, 'x') + "\r\n1\r\n", std::string(1000, 'x') + "| 413 a body of more than the limit of 1000 bytes"},
      {"fffffffffffffff\r\n", "| 413 a body of more than the limit of 1000 bytes"},
      {std::string("1;\0\r\n", 5), "| 400 a bad chunk extension"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 60));
    // The first run copies a chunk's data in one go; the second takes it one byte at a time, so
    // chunk_ must carry what is left from call to call.
    EXPECT_EQ(decode(c.bytes), c.expected);
    EXPECT_EQ(decode(c.bytes, 1000, 1), c.expected) << "byte by byte";
  }
}

}  // namespace
