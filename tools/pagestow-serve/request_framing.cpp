/*
 * Turns the bytes of a connection into a request head and, for a chunked body, into its data, with
 * state machines that can stop after one byte and go on with the next call. request_head_reader
 * reads the request line itself, hands each later byte to header_line_reader, and at the empty
 * line works out from the collected headers how the body ends. chunked_decoder starts at the first
 * byte of a body and keeps its own state and limit. In both, an error ends the loop for good, so
 * using fewer bytes than given means done or failed.
 */
#include "pagestow-serve/request_framing.h"

#include "pagestow/chars.h"

namespace {

bool is_blank_or_tab(unsigned char c) { return c == ' ' || c == '\t'; }

// Copies nothing: the result points into the text behind s and lives no longer than it. A text of
// blanks alone comes out empty.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank_or_tab(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_blank_or_tab(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Calls each(item) for the comma-separated items of a list value, trimmed; empty items are skipped.
template <class Each>
bool for_each_item(std::string_view list, Each&& each) {
  while (true) {
    // Without a further comma find gives npos, and substr(0, npos) takes the whole rest, so the
    // last item is still handed on before the loop returns.
    const std::size_t comma = list.find(',');
    std::string_view item = trimmed(list.substr(0, comma));
    if (!item.empty() && !each(item)) return false;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// -1 marks a byte that is no hex digit; callers test the sign before they add the value to a
// number.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Compares each number with the one before it, held in length. "4, 4" gives 4, "1, 2" fails at the
// 2, and an empty value has no item, so has_length stays false. length is written even when the
// answer is false and counts only after true.
bool read_content_length(std::string_view value, std::uint64_t& length) {
  // A list of the same number stands for the number; any other list is no length.
  bool has_length = false, ok = true;
  for_each_item(value, [&](std::string_view item) {
    std::uint64_t n = 0;
    // Eighteen digits stay below 10^18, which fits 64 bits, so the sum below cannot overflow. A
    // longer item is refused even if it is mostly leading zeros.
    bool digits = item.size() <= 18;
    for (char d : item) digits = digits && d >= '0' && d <= '9';
    if (digits)
      for (char d : item) n = n * 10 + static_cast<std::uint64_t>(d - '0');
    if (!digits || (has_length && n != length)) ok = false;
    has_length = true;
    length = n;
    return ok;
  });
  return ok && has_length;
}

bool is_token_char(unsigned char c) {
  if (is_alnum(c)) return true;
  // The string_view ends before the literal's closing NUL; looping over the bare literal would
  // make a NUL byte a token character.
  for (char t : std::string_view("!#$%&'*+-.^_`|~"))
    if (c == static_cast<unsigned char>(t)) return true;
  return false;
}

bool is_control_byte(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

// Remembers only the item before the current one. "gzip" and "gzip, chunked" both give other, the
// second because several is set; "chunked, gzip" and "chunked, chunked" give chunked_not_last,
// since chunked was already in last when another item came. last points into list, which must
// outlive the loop.
transfer_codings read_transfer_codings(std::string_view list) {
  std::string_view last;
  bool chunked_before_last = false, several = false;
  for_each_item(list, [&](std::string_view item) {
    if (equal_ignoring_case(last, "chunked")) chunked_before_last = true;
    several = several || !last.empty();
    last = item;
    return true;
  });
  if (chunked_before_last || last.empty()) return transfer_codings::chunked_not_last;
  return equal_ignoring_case(last, "chunked") && !several ? transfer_codings::chunked : transfer_codings::other;
}

// The byte loop builds no text: a fault is a kind until its reason is asked
// for (the reader runs once a byte, and a sanitizer build would give each
// call a frame of its own for the text).
header_line_reader::result header_line_reader::fail(fault_kind kind) {
  // state_ stays where it was, so the caller has to stop at a fault; request_head_reader does so
  // by setting its own error.
  fault_ = kind;
  return result::fault;
}

// The text is put together from name_ as it stands now, so it has to be asked for before the
// reader is given another byte.
std::string header_line_reader::fault() const {
  switch (fault_) {
    case fault_kind::none: break;
    case fault_kind::folded: return "a header line continues the one before (a folded header)";
    case fault_kind::bare_lf: return "a line ends in LF without CR";
    case fault_kind::no_name: return "a header line does not begin with a name";
    case fault_kind::blank_in_name: return "a space between the header name " + name_ + " and its colon";
    case fault_kind::byte_in_name: return "a header name holds a byte that names may not hold";
    case fault_kind::control_in_value: return "a control byte in the value of " + name_;
    case fault_kind::cr_in_value: return "a CR without LF in the value of " + name_;
    case fault_kind::cr_after_lines: return "a CR without LF after the header lines";
  }
  return std::string();
}

header_line_reader::result header_line_reader::take(unsigned char c) {
  switch (state_) {
    case state::line_start:  // a name, or the CR of the empty line
      if (c == '\r') {
        state_ = state::head_end;
      } else if (is_blank_or_tab(c)) {
        return fail(fault_kind::folded);
      } else if (is_token_char(c)) {
        // The buffers are emptied only here, at the first byte of the next name, so name() and
        // value() stay readable after result::line.
        name_.assign(1, static_cast<char>(c));
        value_.clear();
        state_ = state::name;
      } else {
        return fail(c == '\n' ? fault_kind::bare_lf : fault_kind::no_name);
      }
      return result::more;
    case state::name:  // token bytes up to the colon
      if (c == ':') {
        state_ = state::value;
      } else if (is_token_char(c)) {
        name_ += static_cast<char>(c);
      } else {
        return fail(is_blank_or_tab(c) ? fault_kind::blank_in_name : fault_kind::byte_in_name);
      }
      return result::more;
    case state::value:  // up to the CR, as sent
      if (c == '\r') {
        state_ = state::value_end;
      } else if (is_control_byte(c)) {
        return fail(c == '\n' ? fault_kind::bare_lf : fault_kind::control_in_value);
      } else {
        value_ += static_cast<char>(c);
      }
      return result::more;
    case state::value_end: {  // the LF of the line; the value without surrounding blanks
      // The CR has already left the value, so any byte but LF here means a CR inside the line.
      // Blanks are cut only now because, until the line ends, a blank may still be followed by
      // more of the value: "  v w \t" becomes "v w".
      if (c != '\n') return fail(fault_kind::cr_in_value);
      while (!value_.empty() && is_blank_or_tab(static_cast<unsigned char>(value_.back()))) value_.pop_back();
      std::size_t blanks = 0;
      while (blanks < value_.size() && is_blank_or_tab(static_cast<unsigned char>(value_[blanks]))) ++blanks;
      value_.erase(0, blanks);
      // Back to the start, where the next byte decides between another header, the closing CR and
      // a folded line.
      state_ = state::line_start;
      return result::line;
    }
    case state::head_end:  // the LF of the empty line
      if (c != '\n') return fail(fault_kind::cr_after_lines);
      state_ = state::line_start;
      return result::end;
  }
  return result::fault;
}

// failed() looks at the status alone, so it must not be 0, or reading would go on.
void request_head_reader::fail(int status, std::string reason) {
  error_.status = status;
  error_.reason = std::move(reason);
}

std::size_t request_head_reader::take(const char* data, std::size_t size) {
  std::size_t i = 0;
  for (; i < size && state_ != state::done && !failed(); ++i) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    // Counted before the byte is looked at, over all calls: a head of exactly header_bytes passes
    // and the byte after it fails. The break skips ++i, so that byte is not reported as used.
    if (++bytes_ > limits_.header_bytes) {
      fail(431, "the request head is longer than " + std::to_string(limits_.header_bytes) + " bytes");
      break;
    }
    switch (state_) {
      case state::method:  // a token, then one space
        // A space ends the method only if there is one; a leading space falls through to the token
        // test and is refused. The target below treats a second space in the same way.
        if (c == ' ' && !head_.method.empty()) {
          state_ = state::target;
        } else if (is_token_char(c)) {
          head_.method += static_cast<char>(c);
        } else {
          fail(400, "the request line does not begin with a method and one space");
        }
        break;
      case state::target:  // visible bytes, then one space
        // Tested before the length, so a target of exactly 8192 bytes can still be ended by its
        // space; one more byte gives 414.
        if (c == ' ' && !head_.target.empty()) {
          state_ = state::version;
        } else if (head_.target.size() >= longest_target) {
          fail(414, "a request target longer than " + std::to_string(longest_target) + " bytes");
        } else if (c > 0x20 && c < 0x7f) {
          head_.target += static_cast<char>(c);
        } else {
          fail(400, "the request target holds a space or a control byte");
        }
        break;
      case state::version:  // up to the CR
        if (c == '\r') {
          // The eight bytes were collected unchecked and are judged here as a whole: "HTTP/2.0"
          // has the right prefix and gets 505, anything without it 400.
          if (head_.version != "HTTP/1.1" && head_.version != "HTTP/1.0") {
            fail(head_.version.compare(0, 5, "HTTP/") == 0 ? 505 : 400, "the request line names no HTTP/1.x version");
          }
          state_ = state::request_line_end;
        } else if (head_.version.size() < 8) {
          head_.version += static_cast<char>(c);
        } else {
          fail(400, "the request line names no HTTP/1.x version");
        }
        break;
      case state::request_line_end:  // the LF of the request line
        if (c == '\n') {
          state_ = state::header_lines;
        } else {
          fail(400, "a CR in the request line without its LF");
        }
        break;
      case state::header_lines:  // up to the empty line
        switch (lines_.take(c)) {
          case header_line_reader::result::more:
            // The 3 stands for the colon, CR and LF, which line_bytes() leaves out. Checking at
            // every byte stops a long line while it grows instead of at its end.
            if (lines_.line_bytes() + 3 > longest_header_line)
              fail(431, "a header line longer than " + std::to_string(longest_header_line) + " bytes");
            break;
          case header_line_reader::result::line:
            // Checked before storing, so header_count lines are kept and the next one is refused.
            if (head_.headers.size() >= limits_.header_count) {
              fail(431, "more than " + std::to_string(limits_.header_count) + " header lines");
            } else {
              head_.headers.emplace_back(lines_.name(), lines_.value());
            }
            break;
          case header_line_reader::result::end:
            state_ = state::done;
            // state_ is already done here, and end_head may still refuse the head. done() and
            // failed() can then both be true, so callers look at failed() first.
            end_head();
            break;
          case header_line_reader::result::fault: fail(400, lines_.fault()); break;
        }
        break;
      case state::done: break;
    }
  }
  return i;
}

// Where the body ends: a Content-Length, or chunked as the last transfer coding.
void request_head_reader::end_head() {
  std::string codings;
  bool has_length = false;     // a number read
  bool length_header = false;  // a Content-Length header seen
  bool length_ok = true;
  std::uint64_t length = 0;
  int hosts = 0;
  bool empty_host = false;
  // One pass gathers everything before anything is judged, so the order of the headers does not
  // change the answer.
  for (const auto& [name, value] : head_.headers) {
    if (equal_ignoring_case(name, "Host")) {
      ++hosts;
      empty_host = empty_host || value.empty();
    }
    // The comma joins several headers into one list and also keeps codings non-empty for a header
    // with an empty value, which is then refused instead of passing as absent.
    if (equal_ignoring_case(name, "Transfer-Encoding")) codings += value + ",";
    if (!equal_ignoring_case(name, "Content-Length")) continue;
    std::uint64_t n = 0;
    // Repeated headers follow the same rule as a list in one header: equal numbers pass, different
    // ones do not.
    if (!read_content_length(value, n) || (has_length && n != length)) length_ok = false;
    has_length = true;
    length = n;
    length_header = true;
  }
  // An HTTP/1.0 client may leave Host out; this server answers by name only.
  if (hosts != 1) return fail(400, hosts == 0 ? "no Host header" : "more than one Host header");
  if (empty_host) return fail(400, "an empty Host header");
  if (!codings.empty()) {
    const transfer_codings read = read_transfer_codings(codings);
    // Two ways to end the body could be read differently by two programs, so the pair is refused
    // even when each is valid alone.
    if (length_header) return fail(400, "both Content-Length and Transfer-Encoding");
    if (head_.version != "HTTP/1.1") return fail(400, "Transfer-Encoding in an HTTP/1.0 request");
    if (read == transfer_codings::chunked_not_last) return fail(400, "chunked is not the last transfer coding");
    if (read == transfer_codings::other)
      return fail(501, "the transfer coding '" + codings.substr(0, codings.size() - 1) + "' is not supported");
    head_.body = body_framing::chunked;
    return;
  }
  if (!length_header) return;
  if (!length_ok) return fail(400, "a Content-Length that is not one number");
  if (length > limits_.body_bytes)
    return fail(413, "a body of " + std::to_string(length) + " bytes, more than the limit of " +
                         std::to_string(limits_.body_bytes));
  // A length of 0 becomes none, so body_framing::length means at least one byte follows. The size
  // of a chunked body is not known here; chunked_decoder checks it as chunks arrive.
  head_.body = length > 0 ? body_framing::length : body_framing::none;
  head_.length = length;
}

void chunked_decoder::fail(int status, std::string reason) {
  error_.status = status;
  error_.reason = std::move(reason);
}

// Data goes to out as soon as it arrives, so after a failure out still holds what was decoded
// before it.
std::size_t chunked_decoder::take(const char* data, std::size_t size, std::string& out) {
  std::size_t i = 0;
  while (i < size && state_ != state::done && !failed()) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (state_ == state::data) {  // the chunk's bytes, as many as there are
      // The data state is entered only with chunk_ above 0, so n is at least 1 and the loop moves
      // on. chunk_ counts down to 0, which also leaves it ready for the next size.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, size - i));
      out.append(data + i, n);
      i += n;
      chunk_ -= n;
      if (chunk_ == 0) state_ = state::data_cr;
      continue;
    }
    ++i;
    switch (state_) {
      case state::size:  // hex digits, then an extension or the CR
        // Fifteen hex digits are 60 bits, so chunk_ cannot overflow. Leading zeros count as
        // digits: "00005" uses five.
        if (hex_value(c) >= 0 && digits_ < 15) {
          chunk_ = chunk_ * 16 + static_cast<std::uint64_t>(hex_value(c));
          ++digits_;
        } else if (hex_value(c) >= 0) {
          fail(400, "a chunk size of more than 15 hex digits");
        } else if (digits_ > 0 && (c == ';' || is_blank_or_tab(c))) {
          state_ = state::extension;
        } else if (digits_ > 0 && c == '\r') {
          state_ = state::size_end;
        } else {
          fail(400, "a chunk size that is not a hex number");
        }
        break;
      case state::extension:  // ignored, up to the CR
        if (c == '\r') {
          state_ = state::size_end;
        } else if (is_control_byte(c) || ++trailer_bytes_ > 4096) {
          fail(400, "a bad chunk extension");
        }
        break;
      case state::size_end:  // the LF of the size line
        if (c != '\n') {
          fail(400, "a CR without LF after a chunk size");
        } else if (chunk_ == 0) {
          state_ = state::trailer_start;
        } else if (chunk_ > limit_ || total_ + chunk_ > limit_) {
          fail(413, "a body of more than the limit of " + std::to_string(limit_) + " bytes");
        } else {
          // Added when the size is accepted, before its data arrives, so an oversized chunk is
          // refused before any of it reaches out. With a limit of 1000, a chunk of 3e8 (1000)
          // passes and a following 1 fails.
          total_ += chunk_;
          digits_ = 0;
          state_ = state::data;
        }
        break;
      case state::data_cr:  // the CR after a chunk's bytes
        if (c == '\r') {
          state_ = state::data_lf;
        } else {
          fail(400, "a chunk longer than its size");
        }
        break;
      case state::data_lf:  // the LF after a chunk's bytes
        if (c == '\n') {
          state_ = state::size;
        } else {
          fail(400, "a CR without LF after a chunk");
        }
        break;
      case state::trailer_start:  // a trailer line (dropped), or the CR of the last line
        if (c == '\r') {
          state_ = state::last_lf;
        } else if (is_token_char(c)) {
          state_ = state::trailer;
        } else {
          fail(400, "a bad trailer line after the last chunk");
        }
        break;
      case state::trailer:  // up to the CR
        if (c == '\r') {
          state_ = state::trailer_end;
        } else if (is_control_byte(c) || ++trailer_bytes_ > 32 * 1024) {
          fail(400, "a bad trailer line after the last chunk");
        }
        break;
      case state::trailer_end:
        if (c == '\n') {
          state_ = state::trailer_start;
        } else {
          fail(400, "a CR without LF in a trailer line");
        }
        break;
      case state::last_lf:
        if (c == '\n') {
          state_ = state::done;
        } else {
          fail(400, "a CR without LF after the last chunk");
        }
        break;
      case state::data:
      case state::done: break;
    }
  }
  return i;
}
