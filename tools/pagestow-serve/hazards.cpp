#include "pagestow-serve/hazards.h"

#include "pagestow/chars.h"

namespace {

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether bytes at i begin with word, letters compared without case.
bool starts_with_word(std::string_view bytes, std::size_t i, std::string_view word) {
  return bytes.size() - i >= word.size() && equal_ignoring_case(bytes.substr(i, word.size()), word);
}

// The start of the UTF-8 character of two to four bytes that ends at i, or i
// itself when the bytes before i do not lead up to it.
std::size_t utf8_start(std::string_view bytes, std::size_t i) {
  for (std::size_t length = 2; length <= 4 && length <= i + 1; ++length) {
    std::size_t start = i + 1 - length;
    unsigned char lead = static_cast<unsigned char>(bytes[start]);
    bool continuation = true;
    for (std::size_t k = start + 1; k < i; ++k)
      continuation = continuation && (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80;
    if (!continuation) return i;
    std::size_t expected = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (expected == length) return start;
    if (expected != 0) return i;
  }
  return i;
}

class line_counter {
 public:
  explicit line_counter(std::string_view bytes) : bytes_(bytes) {}
  // The line of byte i, counting line feeds.
  int at(std::size_t i) {
    if (i < pos_) pos_ = 0, line_ = 1;
    for (; pos_ < i && pos_ < bytes_.size(); ++pos_)
      if (bytes_[pos_] == '\n') ++line_;
    return line_;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// The position of the closing tag "</name" at or after i, or the end.
std::size_t find_close(std::string_view bytes, std::size_t i, std::string_view name) {
  for (; i < bytes.size(); ++i)
    if (bytes[i] == '<' && i + 1 < bytes.size() && bytes[i + 1] == '/' && starts_with_word(bytes, i + 2, name))
      return i;
  return bytes.size();
}

// The first line of an inline script whose "//" comment ends in blanks with
// more script on the next line; npos when there is none.
std::size_t joined_comment(std::string_view script) {
  std::size_t line_start = 0;
  while (line_start < script.size()) {
    std::size_t end = line_start;
    while (end < script.size() && !is_line_break(static_cast<unsigned char>(script[end]))) ++end;
    std::string_view line = script.substr(line_start, end - line_start);
    if (end < script.size() && line.find("//") != std::string_view::npos && !line.empty() &&
        is_blank(static_cast<unsigned char>(line.back()))) {
      std::size_t next = end;
      while (next < script.size() && is_space(static_cast<unsigned char>(script[next]))) ++next;
      if (next < script.size()) return line_start;
    }
    line_start = end + 1;
  }
  return std::string_view::npos;
}

}  // namespace

void scan_directive_hazards(std::string_view bytes, const std::string& file, std::vector<hazard>& out) {
  line_counter lines(bytes);
  for (std::size_t i = bytes.find('\x80'); i != std::string_view::npos; i = bytes.find('\x80', i + 1)) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '(') continue;
    std::size_t start = utf8_start(bytes, i);
    if (start == i) continue;  // a lone 0x80 is the euro sign a directive is written with
    out.push_back({file, lines.at(i),
                   "the character \"" + std::string(bytes.substr(start, i + 1 - start)) +
                       "(\" starts an include directive: its last byte, 0x80, reads as a euro sign"});
  }
}

void scan_markup_hazards(std::string_view bytes, const std::string& file, std::vector<hazard>& out) {
  line_counter lines(bytes);
  bool pre = false, textarea = false, attribute = false, comment = false;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != '<' || i + 1 >= n || !is_letter(static_cast<unsigned char>(bytes[i + 1]))) continue;
    // A start tag: its name, then attributes up to a '>' outside quotes.
    std::size_t tag = i;
    std::size_t j = i + 1;
    while (j < n && !is_space(static_cast<unsigned char>(bytes[j])) && bytes[j] != '>' && bytes[j] != '/') ++j;
    std::string name;
    for (std::size_t k = i + 1; k < j; ++k) name += static_cast<char>(to_lower(static_cast<unsigned char>(bytes[k])));
    char quote = 0;
    std::size_t value_start = 0;
    for (; j < n; ++j) {
      char c = bytes[j];
      if (quote) {
        if (c == quote) {
          quote = 0;
        } else if (is_line_break(static_cast<unsigned char>(c)) && !attribute) {
          attribute = true;
          out.push_back({file, lines.at(value_start),
                         "an attribute value of <" + name + "> spans lines: compaction drops the "
                         "indentation of its lines and joins a line that ends in blanks to the next"});
        }
      } else if (c == '"' || c == '\'') {
        quote = c;
        value_start = j;
      } else if (c == '>') {
        break;
      }
    }
    if ((name == "pre" && !pre) || (name == "textarea" && !textarea)) {
      (name == "pre" ? pre : textarea) = true;
      out.push_back({file, lines.at(tag),
                     "<" + name + "> in compacted markup: the indentation of its lines is dropped and "
                     "a line that ends in blanks is joined to the next; keep such text in a .txt resource"});
    }
    if ((name == "script" || name == "style") && j < n) {
      // Their contents are not markup: skip to the closing tag.
      std::size_t close = find_close(bytes, j + 1, name);
      if (name == "script" && !comment) {
        std::size_t at = joined_comment(bytes.substr(j + 1, close - j - 1));
        if (at != std::string_view::npos) {
          comment = true;
          out.push_back({file, lines.at(j + 1 + at),
                         "a \"//\" comment in an inline script ends in blanks: compaction joins the "
                         "next line into the comment"});
        }
      }
      j = close;
    }
    i = j < n ? j : n;
  }
}

std::string comment_bodies(std::string_view bytes) {
  std::string out(bytes.size(), ' ');
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t open = bytes.find("<!--", i);
    std::size_t stop = open == std::string_view::npos ? bytes.size() : open;
    for (; i < stop; ++i)
      if (is_line_break(static_cast<unsigned char>(bytes[i]))) out[i] = bytes[i];
    if (open == std::string_view::npos) break;
    std::size_t close = bytes.find("-->", open + 4);
    std::size_t end = close == std::string_view::npos ? bytes.size() : close + 3;
    out.replace(open, end - open, bytes.substr(open, end - open));
    i = end;
  }
  return out;
}

std::string hazard_text(const hazard& h) {
  return h.file + (h.line ? ":" + std::to_string(h.line) : std::string()) + ": " + h.what;
}
