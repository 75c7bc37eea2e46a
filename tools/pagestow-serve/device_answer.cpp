/*
 * Walks the bytes of a device's connection through a state machine, one at a time, so a head may
 * be split between calls at any point. take() drives it: name_ and value_ collect one header line,
 * end_header() stores it in head_, and end_head(), at the empty line, either starts over after an
 * interim answer or checks the framing headers and picks how the body ends. Every fault goes
 * through fail(), after which the reader takes nothing more.
 */
#include "pagestow-serve/device_answer.h"

#include "pagestow/chars.h"

namespace {

bool is_blank_or_tab(unsigned char c) { return c == ' ' || c == '\t'; }

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// What a control byte in a value is called in a fault.
std::string control_in_value(unsigned char c, const std::string& name) {
  return std::string(c == '\r' ? "a CR" : c == '\n' ? "an LF" : "a control byte") + " in the value of " + name;
}

}  // namespace

void answer_head_reader::fail(std::string reason) {
  fault_ = std::move(reason);
  state_ = state::failed;
}

std::size_t answer_head_reader::take(const char* data, std::size_t size) {
  std::size_t i = 0;
  // The loop stops right after the LF that ends the head, so i leaves the body's first byte to the
  // caller. A byte that fails inside the switch is still counted; the one past the limit is not.
  for (; i < size && state_ != state::done && state_ != state::failed; ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    // bytes_ is not reset between calls or after an interim head, so a long run of 100 answers
    // also meets the limit. Exactly header_bytes bytes still pass.
    if (++bytes_ > limits_.header_bytes) {
      fail("an answer head longer than " + std::to_string(limits_.header_bytes) + " bytes");
      break;
    }
    switch (state_) {
      case state::version:  // HTTP/1.0 or HTTP/1.1, then one space
        // The version is compared only when a space comes, so HTTP/2.0 fails at its space. A ninth
        // byte other than a space fails too, which keeps version_ to eight.
        if (c == ' ' && (version_ == "HTTP/1.1" || version_ == "HTTP/1.0")) {
          state_ = state::status;
        } else if (version_.size() < 8 && c > 0x20 && c < 0x7f) {
          version_ += static_cast<char>(c);
        } else {
          fail("a status line that does not begin with HTTP/1.0 or HTTP/1.1 and one space");
        }
        break;
      case state::status:  // three digits, then a space or the CR
        // 200 builds up as 2, 20, 200. digits_ is counted apart because the number hides leading
        // zeros: 099 has its three digits and then fails the range.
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
          state_ = state::line_start;
        } else {
          fail("a CR without LF in the status line");
        }
        break;
      case state::line_start:  // a header name, or the CR of the empty line
        if (c == '\r') {
          state_ = state::head_end;
        } else if (is_blank_or_tab(c)) {
          fail("a header line continues the one before (a folded header)");
        } else if (is_token_char(c)) {
          // Tested before the new line is read, so a head may hold exactly header_count lines.
          if (head_.headers.size() >= limits_.header_count) {
            fail("more than " + std::to_string(limits_.header_count) + " header lines");
            break;
          }
          name_.assign(1, static_cast<char>(c));
          value_.clear();
          state_ = state::name;
        } else {
          fail(c == '\n' ? "a line ends in LF without CR" : "a header line does not begin with a name");
        }
        break;
      case state::name:  // token bytes up to the colon
        if (c == ':') {
          state_ = state::value;
        } else if (is_token_char(c)) {
          name_ += static_cast<char>(c);
        } else if (is_blank_or_tab(c)) {
          fail("a space between the header name " + name_ + " and its colon");
        } else {
          fail("a header name that names may not be, after '" + name_ + "'");
        }
        break;
      case state::value:  // up to the CR, as sent
        if (c == '\r') {
          state_ = state::value_end;
        } else if (is_control_byte(c)) {
          fail(control_in_value(c, name_));
        } else {
          value_ += static_cast<char>(c);
        }
        break;
      case state::value_end:  // the LF of a header line
        if (c == '\n') {
          end_header();
          state_ = state::line_start;
        } else {
          // The fault names the CR before this byte, not c: without its LF, that CR stood inside
          // the value.
          fail(control_in_value('\r', name_));
        }
        break;
      case state::head_end:  // the LF of the empty line
        if (c == '\n') {
          // No state is set here, as end_head() picks it: done, failed, or version for the next
          // head.
          end_head();
        } else {
          fail("a CR without LF after the header lines");
        }
        break;
      case state::done:
      case state::failed: break;
    }
  }
  return i;
}

void answer_head_reader::end_header() {
  // Trimming moves only the view's ends; blanks inside the value stay, and a value of blanks alone
  // is stored empty.
  std::string_view value = value_;
  while (!value.empty() && is_blank_or_tab(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
  while (!value.empty() && is_blank_or_tab(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
  head_.headers.emplace_back(name_, std::string(value));
}

// An interim answer is dropped and the next head read; a final one's body
// ends as a client works it out: none to HEAD and for 204 and 304, else by
// chunked, by Content-Length, or with the connection.
void answer_head_reader::end_head() {
  const int status = head_.status;
  // Must come before the test below, which would drop 101 as an interim answer and wait for
  // another head.
  if (status == 101) return fail("a 101 Switching Protocols: no upgrade goes through pagestow-serve");
  if (status < 200) {
    // The status is built up digit by digit, so it has to start from 0 again, with digits_, for
    // the next head.
    head_ = answer_head();
    version_.clear();
    digits_ = 0;
    state_ = state::version;
    return;
  }
  std::string codings;
  for (const auto& [name, value] : head_.headers) {
    // Several Transfer-Encoding lines are joined in their order: gzip and chunked give
    // "gzip,chunked,". The fault text cuts the last comma off.
    if (equal_ignoring_case(name, "Transfer-Encoding")) codings += value + ",";
    if (!equal_ignoring_case(name, "Content-Length")) continue;
    std::uint64_t n = 0;
    // Repeated lengths pass if they agree: 5 and 5 is read as 5, while 5 and 6 is a fault.
    if (!read_content_length(value, n) || (head_.has_length && n != head_.length))
      return fail("a Content-Length that is not one decimal number: '" + value + "'");
    head_.has_length = true;
    head_.length = n;
  }
  if (!codings.empty()) {
    // These checks come before the body is chosen, so they also refuse an answer to HEAD or a 304.
    if (head_.has_length) return fail("both Content-Length and Transfer-Encoding");
    if (version_ != "HTTP/1.1") return fail("Transfer-Encoding in an HTTP/1.0 answer");
    if (read_transfer_codings(codings) != transfer_codings::chunked)
      return fail("the transfer coding '" + codings.substr(0, codings.size() - 1) + "', which cannot be passed on");
  }
  state_ = state::done;
  // This goes before the framing headers: an answer to HEAD with Content-Length 30 keeps length 30
  // in head_ but has no body.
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
