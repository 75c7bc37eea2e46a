// Fuzz target: the reader of a device's answer head, which faces whatever a
// device (or anything at its address) sends. The input is an answer as the
// device sends it. The head is read whole and again in pieces cut where the
// first byte says: both must agree. An accepted head holds only what may go
// on to a browser, and written out again in the plain form reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pagestow-serve/device_answer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct head_result {
  std::size_t used = 0;
  bool done = false;
  std::string fault;
  answer_head head;
};

head_result read_head(const framing_limits& limits, bool to_head, const std::string& bytes, std::size_t piece) {
  answer_head_reader reader(limits, to_head);
  head_result r;
  for (std::size_t at = 0; at < bytes.size() && !reader.done() && !reader.failed(); at += piece) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    const std::size_t used = reader.take(bytes.data() + at, n);
    check(used <= n);
    r.used += used;
    if (used < n) check(reader.done() || reader.failed());
  }
  r.done = reader.done();
  if (reader.failed()) r.fault = reader.fault();
  if (r.done) r.head = reader.head();
  return r;
}

bool same_head(const answer_head& a, const answer_head& b) {
  return a.status == b.status && a.headers == b.headers && a.body == b.body && a.has_length == b.has_length &&
         a.length == b.length;
}

std::string plain(const answer_head& head) {
  std::string out = "HTTP/1.1 " + std::to_string(head.status) + " x\r\n";
  for (const auto& [name, value] : head.headers) out += name + ": " + value + "\r\n";
  return out + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  framing_limits limits;
  limits.header_bytes = 256 + data[0] % 4 * 256;
  limits.header_count = 4 + data[0] % 8;
  const bool to_head = (data[0] & 0x80) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t piece = 1 + data[0] % 7;

  const head_result whole = read_head(limits, to_head, bytes, bytes.size() + 1);
  const head_result pieces = read_head(limits, to_head, bytes, piece);
  check(whole.done == pieces.done && whole.fault == pieces.fault);
  if (!whole.done) return 0;
  check(whole.used == pieces.used && same_head(whole.head, pieces.head));

  const answer_head& head = whole.head;
  check(whole.used <= limits.header_bytes && head.headers.size() <= limits.header_count);
  check(head.status >= 200 && head.status <= 599);
  for (const auto& [name, value] : head.headers) {
    check(!name.empty());
    for (char c : name) check(is_token_char(static_cast<unsigned char>(c)));
    for (char c : value) check(!is_control_byte(static_cast<unsigned char>(c)));
  }
  if (to_head || head.status == 204 || head.status == 304) check(head.body == answer_body::none);
  if (head.body == answer_body::length) check(head.has_length && head.length > 0);
  if (head.body == answer_body::chunked) check(!head.has_length);

  // The plain form reads back as the same head (it may be longer by the
  // space after each colon and the reason).
  framing_limits roomy = limits;
  roomy.header_bytes += 2 * head.headers.size() + 2;
  const head_result again = read_head(roomy, to_head, plain(head), piece);
  check(again.done && same_head(again.head, head));
  return 0;
}
