// Fuzz target: the request framing that pagestow-serve reads before anything
// is forwarded. The input is a request as a client sends it. The head is read
// whole and again in pieces cut where the first byte says (the bytes of a
// connection arrive in any pieces): both must agree. An accepted head holds
// only what may be passed on, and written out again in the plain form reads
// back the same; a chunked body decodes the same whole and byte by byte, to
// at most the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pagestow-serve/request_framing.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct head_result {
  std::size_t used = 0;
  bool done = false;
  framing_error error;
  request_head head;
};

head_result read_head(const framing_limits& limits, const std::string& bytes, std::size_t piece) {
  request_head_reader reader(limits);
  head_result r;
  for (std::size_t at = 0; at < bytes.size() && !reader.done() && !reader.failed(); at += piece) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    const std::size_t used = reader.take(bytes.data() + at, n);
    check(used <= n);
    r.used += used;
    if (used < n) check(reader.done() || reader.failed());
  }
  r.done = reader.done();
  r.error = reader.error();
  if (r.done) r.head = reader.head();
  return r;
}

bool same(const head_result& a, const head_result& b) {
  if (a.done != b.done || a.error.status != b.error.status || a.error.reason != b.error.reason) return false;
  if (!a.done) return true;
  return a.used == b.used && a.head.method == b.head.method && a.head.target == b.head.target &&
         a.head.version == b.head.version && a.head.headers == b.head.headers && a.head.body == b.head.body &&
         a.head.length == b.head.length;
}

std::string plain(const request_head& head) {
  std::string out = head.method + " " + head.target + " " + head.version + "\r\n";
  for (const auto& [name, value] : head.headers) out += name + ": " + value + "\r\n";
  return out + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  framing_limits limits;
  limits.header_bytes = 512 + data[0] % 4 * 256;
  limits.header_count = 4 + data[0] % 8;
  limits.body_bytes = 64 + data[0] % 16 * 64;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t piece = 1 + data[0] % 7;

  const head_result whole = read_head(limits, bytes, bytes.size() + 1);
  check(same(whole, read_head(limits, bytes, piece)));
  if (whole.error) check(!whole.error.reason.empty() && whole.error.status >= 400 && whole.error.status < 600);
  if (!whole.done) return 0;

  const request_head& head = whole.head;
  check(whole.used <= limits.header_bytes && head.headers.size() <= limits.header_count);
  check(!head.method.empty() && !head.target.empty());
  for (char c : head.method) check(is_token_char(static_cast<unsigned char>(c)));
  for (const auto& [name, value] : head.headers) {
    check(!name.empty());
    for (char c : name) check(is_token_char(static_cast<unsigned char>(c)));
    for (char c : value) check(c != '\r' && c != '\n' && c != '\0');
  }
  if (head.body == body_framing::length) check(head.length > 0 && head.length <= limits.body_bytes);

  // The plain form reads back as the same head (it may be longer by the
  // space after each colon).
  framing_limits roomy = limits;
  roomy.header_bytes += 2 * head.headers.size();
  const head_result again = read_head(roomy, plain(head), piece);
  check(again.done && again.head.headers == head.headers && again.head.method == head.method &&
        again.head.target == head.target && again.head.body == head.body && again.head.length == head.length);

  if (head.body != body_framing::chunked) return 0;
  const std::string body = bytes.substr(whole.used);
  chunked_decoder at_once(limits.body_bytes), by_byte(limits.body_bytes);
  std::string out_at_once, out_by_byte;
  const std::size_t used = at_once.take(body.data(), body.size(), out_at_once);
  check(used <= body.size());
  std::size_t used_by_byte = 0;
  for (std::size_t i = 0; i < body.size() && !by_byte.done() && !by_byte.failed(); ++i)
    used_by_byte += by_byte.take(body.data() + i, 1, out_by_byte);
  check(used == used_by_byte && out_at_once == out_by_byte && at_once.done() == by_byte.done() &&
        at_once.error().status == by_byte.error().status && at_once.error().reason == by_byte.error().reason);
  check(out_at_once.size() == at_once.received() || at_once.failed() || !at_once.done());
  check(out_at_once.size() <= limits.body_bytes);
  if (!at_once.done() && !at_once.failed()) check(used == body.size());
  return 0;
}
