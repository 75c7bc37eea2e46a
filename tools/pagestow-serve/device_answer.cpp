#include "pagestow-serve/device_answer.h"

#include "pagestow/chars.h"

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

void answer_head_reader::fail(std::string reason) {
  fault_ = std::move(reason);
  state_ = state::failed;
}

std::size_t answer_head_reader::take(const char* data, std::size_t size) {
  std::size_t i = 0;
  for (; i < size && state_ != state::done && state_ != state::failed; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (++bytes_ > limits_.header_bytes) {
      fail("an answer head longer than " + std::to_string(limits_.header_bytes) + " bytes");
      break;
    }
    switch (state_) {
      case state::version:  // HTTP/1.0 or HTTP/1.1, then one space
        if (c == ' ' && (version_ == "HTTP/1.1" || version_ == "HTTP/1.0")) {
          state_ = state::status;
        } else if (version_.size() < 8 && c > 0x20 && c < 0x7f) {
          version_ += static_cast<char>(c);
        } else {
          fail("a status line that does not begin with HTTP/1.0 or HTTP/1.1 and one space");
        }
        break;
      case state::status:  // three digits, then a space or the CR
        if (digits_ < 3 && is_digit(c)) {
          head_.status = head_.status * 10 + (c - '0');
          ++digits_;
        } else if (digits_ == 3 && (c == ' ' || c == '\r')) {
          if (head_.status < 100 || head_.status > 599) {
            fail("the status " + std::to_string(head_.status) + ", which is not between 100 and 599");
          } else {
            state_ = c == ' ' ? state::reason : state::status_line_end;
          }
        } else {
          fail("a status line without a status of three digits");
        }
        break;
      case state::reason:  // dropped: the browser gets the server library's own
        if (c == '\r') {
          state_ = state::status_line_end;
        } else if (is_control_byte(c)) {
          fail(c == '\n' ? "a line ends in LF without CR" : "a control byte in the status line");
        }
        break;
      case state::status_line_end:  // the LF of the status line
        if (c == '\n') {
          state_ = state::header_lines;
        } else {
          fail("a CR without LF in the status line");
        }
        break;
      case state::header_lines:  // up to the empty line
        switch (lines_.take(c)) {
          case header_line_reader::result::more: break;
          case header_line_reader::result::line:
            if (head_.headers.size() >= limits_.header_count) {
              fail("more than " + std::to_string(limits_.header_count) + " header lines");
            } else {
              head_.headers.emplace_back(lines_.name(), lines_.value());
            }
            break;
          case header_line_reader::result::end: end_head(); break;
          case header_line_reader::result::fault: fail(lines_.fault()); break;
        }
        break;
      case state::done:
      case state::failed: break;
    }
  }
  return i;
}

// An interim answer is dropped and the next head read; a final one's body
// ends as a client works it out: none to HEAD and for 204 and 304, else by
// chunked, by Content-Length, or with the connection.
void answer_head_reader::end_head() {
  const int status = head_.status;
  if (status == 101) return fail("a 101 Switching Protocols: no upgrade goes through pagestow-serve");
  if (status < 200) {
    head_ = answer_head();
    version_.clear();
    digits_ = 0;
    state_ = state::version;
    return;
  }
  std::string codings;
  for (const auto& [name, value] : head_.headers) {
    if (equal_ignoring_case(name, "Transfer-Encoding")) codings += value + ",";
    if (!equal_ignoring_case(name, "Content-Length")) continue;
    std::uint64_t n = 0;
    if (!read_content_length(value, n) || (head_.has_length && n != head_.length))
      return fail("a Content-Length that is not one decimal number: '" + value + "'");
    head_.has_length = true;
    head_.length = n;
  }
  if (!codings.empty()) {
    if (head_.has_length) return fail("both Content-Length and Transfer-Encoding");
    if (version_ != "HTTP/1.1") return fail("Transfer-Encoding in an HTTP/1.0 answer");
    if (read_transfer_codings(codings) != transfer_codings::chunked)
      return fail("the transfer coding '" + codings.substr(0, codings.size() - 1) + "', which cannot be passed on");
  }
  state_ = state::done;
  if (to_head_ || status == 204 || status == 304) {
    head_.body = answer_body::none;
  } else if (!codings.empty()) {
    head_.body = answer_body::chunked;
  } else if (head_.has_length) {
    head_.body = head_.length > 0 ? answer_body::length : answer_body::none;
  } else {
    head_.body = answer_body::until_close;
  }
}
