// Small helpers shared by the unit tests and the end-to-end tests.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// The lines of a text, without their line ends.
inline std::vector<std::string> split_lines(const std::string& whole) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < whole.size()) {
    std::size_t end = whole.find('\n', start);
    if (end == std::string::npos) end = whole.size();
    lines.push_back(whole.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Bytes made readable for failure messages: CR, LF, TAB, backslash and
// non-printable bytes written as escapes.
inline std::string show(std::string_view bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    switch (c) {
      case '\r': s += "\\r"; break;
      case '\n': s += "\\n"; break;
      case '\t': s += "\\t"; break;
      case '\\': s += "\\\\"; break;
      default:
        if (c < 32 || c >= 127) {
          s += "\\x";
          s += hex[c >> 4];
          s += hex[c & 15];
        } else {
          s += static_cast<char>(c);
        }
    }
  }
  return s;
}

// Every byte value once, from 0 to 255.
inline std::string every_byte_value() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

// The values that an array of the generated source holds for the bytes written:
// every value in order, a line end before every 4000th, a comma after each but
// the one for the content's last byte (when the last byte was left out, the
// last value written keeps its comma).
inline std::string value_list(std::string_view written, bool last_byte_written = true) {
  std::string s;
  for (std::size_t i = 0; i < written.size(); i++) {
    if (i % 4000 == 0) s += "\r\n";
    s += std::to_string(static_cast<unsigned char>(written[i]));
    if (i + 1 < written.size() || !last_byte_written) s += ",";
  }
  return s;
}

// A fresh directory named after name under the system's temporary directory,
// or the empty text when none can be made.
inline std::string make_temp_dir(const std::string& name) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + name + "-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Thrown by the fatal hook that unit tests install, so that a failure that
// would end the run can be observed.
struct fatal_called {};
inline void throw_fatal() { throw fatal_called{}; }

// Collects what is printed on standard output while it lives.
class stdout_capture {
 public:
  stdout_capture() {
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = dup(1);
    dup2(fileno(file_), 1);
  }
  ~stdout_capture() { finish(); }
  stdout_capture(const stdout_capture&) = delete;
  stdout_capture& operator=(const stdout_capture&) = delete;
  std::string finish() {
    if (!file_) return text_;
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    std::rewind(file_);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) text_.append(buf, n);
    std::fclose(file_);
    file_ = nullptr;
    return text_;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
  std::string text_;
};
