#include "helperlib/log_text.h"

namespace {

// The length of the UTF-8 sequence at the start of s (a shortest form, no
// surrogate, at most U+10FFFF), or 0.
std::size_t utf8_length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto follows = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  const unsigned char c = byte(0);
  // U+0080 to U+009F are control characters too, which terminals obey.
  if (c == 0xC2) return follows(1) && byte(1) >= 0xA0 ? 2 : 0;
  if (c >= 0xC3 && c <= 0xDF) return follows(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!follows(1) || !follows(2)) return 0;
    if (c == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && byte(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!follows(1) || !follows(2) || !follows(3)) return 0;
    if (c == 0xF0 && byte(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && byte(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

std::string escaped(std::string_view text, bool keep_percent_and_tab) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x20 && c < 0x7f && c != '%') || (keep_percent_and_tab && (c == '%' || c == '\t'))) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t n = c >= 0x80 ? utf8_length(text.substr(i)) : 0;
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 15];
    ++i;
  }
  return out;
}

}  // namespace

std::string escaped_for_log(std::string_view text) { return escaped(text, false); }

std::string escaped_controls(std::string_view text) { return escaped(text, true); }
