// Plain reference models for the fuzz targets: each is written from the tool's
// described behaviour in the most direct form, independently of the stage it
// checks, so that a target can compare the two on every input.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace reference {

inline bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline bool line_break(unsigned char c) { return c == '\r' || c == '\n'; }
inline bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
inline bool letter_or_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++)
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The bytes that the section scan copies from an include file's text for one
// section, with no bound. Comments are read as units: the opening, the name,
// its terminator, the body, and the closing found by its run of dashes.
inline std::string section_copy(std::string_view text, std::string_view section) {
  // The scan stops at the first NUL byte.
  text = text.substr(0, text.find('\0'));
  std::string out;
  const std::size_t n = text.size();
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  while (i < n) {
    // The opening "<!--"; a byte that breaks it is consumed, not looked at again.
    if (at(i) != '<') { i++; continue; }
    if (++i >= n) break;
    if (at(i) != '!') { i++; continue; }
    if (++i >= n) break;
    if (at(i) != '-') { i++; continue; }
    if (++i >= n) break;
    if (at(i) != '-') { i++; continue; }
    i++;
    while (i < n && space(at(i))) i++;
    if (i >= n) break;
    const std::size_t name_start = i++;
    while (i < n && letter_or_digit(at(i))) i++;
    if (i >= n) break;
    const std::string_view name = text.substr(name_start, i - name_start);
    const bool match = section.size() >= name.size() && equal_ignoring_case(section.substr(0, name.size()), name);
    if (match) out += text[i];  // the terminator
    i++;
    while (i < n && space(at(i))) i++;
    if (i >= n) break;
    if (match) out += text[i];  // the body's first byte, never taken as a dash
    i++;
    if (!match) {
      // Ends at the first '>' after the body's second dash, wherever they stand.
      std::size_t first = text.find('-', i);
      std::size_t second = first == std::string_view::npos ? first : text.find('-', first + 1);
      std::size_t close = second == std::string_view::npos ? second : text.find('>', second + 1);
      if (close == std::string_view::npos) break;
      i = close + 1;
      continue;
    }
    // A matching comment: dashes are taken in threes; a run of k dashes and a
    // '>' closes it when k leaves 2 over; the closing pair is not copied.
    bool closed = false;
    while (i < n) {
      if (at(i) != '-') { out += text[i++]; continue; }
      std::size_t k = 0;
      while (i < n && at(i) == '-') { k++; i++; }
      if (i >= n) {  // cut off: the dashes still held are lost
        out.append(k / 3 * 3, '-');
        break;
      }
      if (at(i) == '>' && k % 3 == 2) {
        out.append(k - 2, '-');
        i++;
        closed = true;
        break;
      }
      out.append(k, '-');
      out += text[i++];
    }
    if (!closed) break;
  }
  return out;
}

// An include file's bytes as the scan sees them: CR LF read as LF, and a byte
// 0x1A ending the text.
inline std::string as_text(std::string_view stored) {
  std::string out;
  for (std::size_t i = 0; i < stored.size(); i++) {
    char c = stored[i];
    if (c == '\x1a') break;
    if (c == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') continue;
    out += c;
  }
  return out;
}

}  // namespace reference
