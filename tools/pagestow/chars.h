// Character classes of the tool's own, independent of the locale: bytes 0x80 to
// 0xFF are never whitespace, letters or digits.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

inline bool is_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
inline bool is_line_break(unsigned char c) { return c == '\r' || c == '\n'; }
// Whitespace that is not a line break: space, tab, vertical tab, form feed.
inline bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == 11 || c == 12; }
inline bool is_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline unsigned char to_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Whether a and b are the same text, the letters A to Z compared without case.
inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++)
    if (to_lower(static_cast<unsigned char>(a[i])) != to_lower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whether s begins with prefix, the letters A to Z compared without case.
inline bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equal_ignoring_case(s.substr(0, prefix.size()), prefix);
}

// The text with the letters A to Z made lower case.
inline std::string lower_cased(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = static_cast<char>(to_lower(static_cast<unsigned char>(c)));
  return lower;
}
