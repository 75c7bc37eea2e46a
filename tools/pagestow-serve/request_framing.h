// Reading the framing of one HTTP/1.1 request from the bytes a client sends:
// the request line, the header lines and where the body ends. Only a request
// that is framed without doubt is accepted; everything else gets the status
// and the reason that pagestow-serve answers and logs. The header lines, the
// transfer codings and Content-Length are read here for the device's answers
// too (device_answer.h). Pure: no sockets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The sizes a request may have (options of pagestow-serve).
struct framing_limits {
  std::size_t header_bytes = 32 * 1024;        // the request line and the header lines together
  std::size_t header_count = 100;              // header lines
  std::uint64_t body_bytes = 64 * 1024 * 1024; // a body, as received (after chunked decoding)
};

// A refusal: the status to answer (0: none) and why.
struct framing_error {
  int status = 0;
  std::string reason;
  explicit operator bool() const { return status != 0; }
};

enum class body_framing { none, length, chunked };

struct request_head {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, values without surrounding blanks
  body_framing body = body_framing::none;
  std::uint64_t length = 0;  // with body_framing::length
};

// Reads the header lines of a request or an answer byte by byte, up to the
// empty line: each a token name, a colon and a value without control bytes,
// ended by CR LF. A bare CR or LF, a folded line, a blank before the colon is
// a fault. Values keep their bytes as sent, without surrounding blanks.
class header_line_reader {
 public:
  // more: the byte was taken; line: name() and value() hold a whole line;
  // end: the empty line is complete; fault: fault() says why.
  enum class result { more, line, end, fault };
  result take(unsigned char c);
  const std::string& name() const { return name_; }
  const std::string& value() const { return value_; }
  // The name and value bytes of the line so far.
  std::size_t line_bytes() const { return name_.size() + value_.size(); }
  // Why, once take() gave fault.
  std::string fault() const;

 private:
  enum class state { line_start, name, value, value_end, head_end };
  enum class fault_kind {
    none, folded, bare_lf, no_name, blank_in_name, byte_in_name, control_in_value, cr_in_value, cr_after_lines
  };
  result fail(fault_kind kind);

  state state_ = state::line_start;
  std::string name_, value_;
  fault_kind fault_ = fault_kind::none;
};

// Reads a request head from the bytes of a connection as they arrive.
class request_head_reader {
 public:
  explicit request_head_reader(const framing_limits& limits) : limits_(limits) {}

  // Takes bytes; returns how many it used (the rest belongs to the body or
  // the next request). Once done() or failed(), it takes nothing more.
  std::size_t take(const char* data, std::size_t size);
  bool done() const { return state_ == state::done; }
  bool started() const { return bytes_ > 0; }
  const framing_error& error() const { return error_; }
  bool failed() const { return static_cast<bool>(error_); }
  // The head read, with the body's framing worked out; valid once done().
  const request_head& head() const { return head_; }

 private:
  enum class state { method, target, version, request_line_end, header_lines, done };
  void fail(int status, std::string reason);
  void end_head();

  const framing_limits& limits_;
  state state_ = state::method;
  request_head head_;
  header_line_reader lines_;
  std::size_t bytes_ = 0;
  framing_error error_;
};

// The longest request target and header line that the HTTP library reads.
constexpr std::size_t longest_target = 8192;
constexpr std::size_t longest_header_line = 8192;

// Decodes a chunked body as it arrives, passing on the data of its chunks.
class chunked_decoder {
 public:
  explicit chunked_decoder(std::uint64_t limit) : limit_(limit) {}

  // Takes bytes and appends the data they hold to out; returns how many it
  // used (after the end of the body, the next request's).
  std::size_t take(const char* data, std::size_t size, std::string& out);
  bool done() const { return state_ == state::done; }
  const framing_error& error() const { return error_; }
  bool failed() const { return static_cast<bool>(error_); }
  std::uint64_t received() const { return total_; }

 private:
  enum class state { size, extension, size_end, data, data_cr, data_lf, trailer_start, trailer, trailer_end, last_lf, done };
  void fail(int status, std::string reason);

  const std::uint64_t limit_;
  state state_ = state::size;
  std::uint64_t chunk_ = 0;    // the size of this chunk, or what is left of it
  int digits_ = 0;
  std::uint64_t total_ = 0;
  std::size_t trailer_bytes_ = 0;
  framing_error error_;
};

// Reads a Content-Length value: one decimal number of at most 18 digits (or
// a list of the same number, which stands for it); false for anything else.
bool read_content_length(std::string_view value, std::uint64_t& length);

// Whether c may stand in a header name or a method (a token character).
bool is_token_char(unsigned char c);

// Whether c may not stand in a header value: a control byte but HT.
bool is_control_byte(unsigned char c);

// What the Transfer-Encoding headers of a message say, their values joined
// with commas: chunked alone; chunked before another coding, or no coding at
// all; or a coding other than chunked (also before it).
enum class transfer_codings { chunked, chunked_not_last, other };
transfer_codings read_transfer_codings(std::string_view list);
