#include "helperlib/generated_reader.h"

namespace {

constexpr std::size_t values_per_line = 4000;

// Walks the text line by line; every line ends in CR LF.
class line_reader {
 public:
  explicit line_reader(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  int number() const { return number_; }

  // The next line without its CR LF; false at the end or when the rest of
  // the text holds no CR LF (error_ then says why).
  bool next(std::string_view& line) {
    if (at_end()) {
      error_ = "the source ends early";
      return false;
    }
    std::size_t end = text_.find("\r\n", pos_);
    if (end == std::string_view::npos) {
      ++number_;
      error_ = "the last line does not end in CR LF";
      return false;
    }
    line = text_.substr(pos_, end - pos_);
    pos_ = end + 2;
    ++number_;
    return true;
  }
  const std::string& error() const { return error_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int number_ = 0;
  std::string error_;
};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::string at_line(int number, const std::string& what) {
  return "line " + std::to_string(number) + ": " + what;
}

// A line holds no lone CR or LF: line ends are CR LF only.
bool has_stray_line_end(std::string_view line) {
  return line.find_first_of("\r\n") != std::string_view::npos;
}

// The value of a decimal digit, or more than 9 for any other byte.
unsigned digit(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }

// Reads one line of values onto the end of bytes; counts them and tells
// whether the line ends with a comma. Values are 0 to 255 in decimal without
// leading zeros.
bool read_values(std::string_view line, std::string& bytes, std::size_t& count, bool& trailing_comma) {
  const char* p = line.data();
  const char* const end = p + line.size();
  trailing_comma = false;
  if (p == end) return false;
  // Every value but the last takes at least two characters with its comma.
  const std::size_t old = bytes.size();
  bytes.resize(old + line.size() / 2 + 1);
  char* const first = &bytes[old];
  char* out = first;
  for (;;) {
    unsigned value = digit(*p++);
    if (value > 9) return false;
    if (p != end && digit(*p) <= 9) {
      if (value == 0) return false;  // a leading zero
      value = value * 10 + digit(*p++);
      if (p != end && digit(*p) <= 9) {
        value = value * 10 + digit(*p++);
        if (value > 255 || (p != end && digit(*p) <= 9)) return false;
      }
    }
    *out++ = static_cast<char>(value);
    if (p == end) break;
    if (*p++ != ',') return false;
    if (p == end) {
      trailing_comma = true;
      break;
    }
  }
  count = static_cast<std::size_t>(out - first);
  bytes.resize(old + count);
  return true;
}

// Splits the inside of a declaration, URL","servlet",("file flags")|("servlet
// flags")", at the first '",', the first ",(" after it and the first ")|("
// after that.
bool split_declaration(std::string_view inside, generated_resource& r) {
  std::size_t quote = inside.find("\",");
  if (quote == std::string_view::npos) return false;
  r.url = std::string(inside.substr(0, quote));
  std::string_view rest = inside.substr(quote + 2);
  std::size_t open = rest.find(",(");
  if (open == std::string_view::npos) return false;
  r.servlet = std::string(rest.substr(0, open));
  r.flags = std::string(rest.substr(open + 1));
  rest = rest.substr(open + 2);
  if (!ends_with(rest, ")")) return false;
  rest.remove_suffix(1);
  std::size_t bar = rest.find(")|(");
  if (bar == std::string_view::npos) return false;
  r.file_flags = std::string(rest.substr(0, bar));
  r.servlet_flags = std::string(rest.substr(bar + 3));
  return true;
}

}  // namespace

// One pass over the format in the order it is written: framing, then per
// resource its head, values and declaration. Kept whole (about 90 lines) since
// each part checks against what the ones before read (the prefix, the count).
std::string read_generated(std::string_view text, generated_source& out) {
  out = generated_source{};
  line_reader lines(text);
  std::string_view line;
  auto expected = [&](const std::string& what) {
    return at_line(lines.number(), "expected " + what + ", found \"" +
                                       std::string(line.substr(0, 160)) + (line.size() > 160 ? "...\"" : "\""));
  };

  // Framing: two include lines and the namespace line, or nothing.
  if (starts_with(text, "#include ")) {
    out.framed = true;
    lines.next(line);
    if (line != "#include <platform.h>") return expected("\"#include <platform.h>\"");
    if (!lines.next(line)) return at_line(lines.number(), lines.error());
    if (!starts_with(line, "#include \"") || line.size() < 11 || !ends_with(line, "\"") ||
        has_stray_line_end(line))
      return expected("the include line \"#include \\\"header\\\"\"");
    out.include_header = std::string(line.substr(10, line.size() - 11));
    if (!lines.next(line)) return at_line(lines.number(), lines.error());
    if (line != "NAMESPACE_BEGIN") return expected("\"NAMESPACE_BEGIN\"");
  }

  for (std::size_t k = 0;; ++k) {
    if (!out.framed && lines.at_end()) break;
    if (!lines.next(line)) return at_line(lines.number(), lines.error());
    if (out.framed && line == "NAMESPACE_END") {
      if (!lines.at_end()) return at_line(lines.number() + 1, "text after \"NAMESPACE_END\"");
      break;
    }

    // The array head; the first one tells the prefix.
    const std::string symbol_tail = "file" + std::to_string(k);
    const std::string head_tail = symbol_tail + "_content[] = {";
    if (k == 0) {
      if (!starts_with(line, "static byte ") || !ends_with(line, head_tail) ||
          line.size() < 12 + head_tail.size() || has_stray_line_end(line))
        return expected(std::string("the array head \"static byte ") + head_tail + "\"" +
                        (out.framed ? " or \"NAMESPACE_END\"" : ""));
      out.prefix = std::string(line.substr(12, line.size() - 12 - head_tail.size()));
    } else if (line != "static byte " + out.prefix + head_tail) {
      return expected("the array head \"static byte " + out.prefix + head_tail + "\"" +
                      (out.framed ? " or \"NAMESPACE_END\"" : ""));
    }
    const std::string symbol = out.prefix + symbol_tail;

    // The value lines: 4000 values each but the last, which may hold fewer;
    // every line but the last ends with a comma.
    generated_resource r;
    std::size_t total = 0;
    bool more = true;  // the previous line allows another line of values
    bool last_comma = false;
    for (;;) {
      if (!lines.next(line)) return at_line(lines.number(), lines.error());
      if (line == "};") break;
      if (!more) return expected("\"};\" after the last line of values");
      std::size_t count = 0;
      bool comma = false;
      if (!read_values(line, r.bytes, count, comma))
        return expected("a line of values (0 to 255, separated by commas)");
      if (count > values_per_line)
        return at_line(lines.number(), "a line holds " + std::to_string(count) +
                                           " values; a line holds at most 4000");
      total += count;
      last_comma = comma;
      more = comma && count == values_per_line;
    }
    if (total == 0) return at_line(lines.number(), "an array without values");

    // The declaration; an array of only the placeholder 0 passes the size 0.
    if (!lines.next(line)) return at_line(lines.number(), lines.error());
    const std::string decl_head = "static class httpfile " + symbol + " = httpfile(\"";
    const std::string sized_tail = "," + symbol + "_content,sizeof(" + symbol + "_content));";
    const std::string empty_tail = "," + symbol + "_content,0);";
    if (!starts_with(line, decl_head) || has_stray_line_end(line))
      return expected("the declaration \"" + decl_head + "...\"");
    std::string_view inside = line.substr(decl_head.size());
    if (ends_with(inside, sized_tail)) {
      inside.remove_suffix(sized_tail.size());
    } else if (ends_with(inside, empty_tail)) {
      if (total != 1 || r.bytes[0] != '\0' || last_comma)
        return at_line(lines.number(), "a declaration of size 0 after an array that is not the placeholder 0");
      inside.remove_suffix(empty_tail.size());
      r.bytes.clear();
    } else {
      return expected("a declaration ending in \"" + sized_tail + "\" or \"" + empty_tail + "\"");
    }
    if (!split_declaration(inside, r))
      return expected("the declaration's URL, servlet and flags: \"url\",servlet,(flags)|(flags)");
    out.resources.push_back(std::move(r));
  }
  return std::string();
}
