// Reading the head of a device's answer as a client must: the status line,
// the header lines and how the body that follows is framed. Only a head that
// is framed without doubt is read; anything else is a fault with its reason,
// and the answer never reaches the browser. Values stay as the device sent
// them (no %XX decoding). Pure: no sockets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pagestow-serve/request_framing.h"

// How the body after an answer head ends.
enum class answer_body { none, length, chunked, until_close };

struct answer_head {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, values without surrounding blanks
  answer_body body = answer_body::none;
  // A Content-Length of the head, also where no body follows (HEAD, 304).
  bool has_length = false;
  std::uint64_t length = 0;
};

// Reads the final answer head from the bytes of the device's connection as
// they arrive; an interim answer (1xx but 101) before it is read and dropped.
class answer_head_reader {
 public:
  // limits bounds the heads (header_bytes for all of them together,
  // header_count for each); to_head: the answer is to a HEAD request.
  answer_head_reader(const framing_limits& limits, bool to_head) : limits_(limits), to_head_(to_head) {}

  // Takes bytes; returns how many it used (the rest belongs to the body).
  // Once done() or failed(), it takes nothing more.
  std::size_t take(const char* data, std::size_t size);
  bool done() const { return state_ == state::done; }
  bool failed() const { return state_ == state::failed; }
  bool started() const { return bytes_ > 0; }
  // Why the head cannot go on, once failed().
  const std::string& fault() const { return fault_; }
  // The head, with the body's framing worked out; valid once done().
  const answer_head& head() const { return head_; }

 private:
  // version: "HTTP/1.x" up to its space; status: three digits; reason: up to
  // the CR; status_line_end: its LF; line_start: a name or the empty line's
  // CR; name: up to the colon; value: up to the CR; value_end: its LF;
  // head_end: the empty line's LF; done; failed.
  enum class state { version, status, reason, status_line_end, line_start, name, value, value_end, head_end, done, failed };
  void fail(std::string reason);
  void end_header();
  void end_head();

  const framing_limits limits_;
  const bool to_head_;
  state state_ = state::version;
  std::string version_, name_, value_;
  int digits_ = 0;
  answer_head head_;
  std::size_t bytes_ = 0;
  std::string fault_;
};
