#include "pagestow-serve/byte_range.h"

#include <limits>
#include <string>

#include "pagestow/chars.h"

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_ows(unsigned char c) { return c == ' ' || c == '\t'; }

// A number of any length: one too large for 64 bits stays at the largest.
void add_digit(std::uint64_t& n, unsigned char c) {
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  const unsigned d = c - '0';
  n = n > (most - d) / 10 ? most : n * 10 + d;
}

struct range_bounds {
  bool suffix = false;    // "-N": the last N bytes
  std::uint64_t first = 0;
  bool has_last = false;  // "F-L" rather than "F-"
  std::uint64_t last = 0;
  // The digits as written, without leading zeros: two numbers too large for
  // 64 bits are still in order.
  std::string first_digits, last_digits;
};

void add_digit(std::uint64_t& n, std::string& digits, unsigned char c) {
  add_digit(n, c);
  if (!digits.empty() || c != '0') digits += static_cast<char>(c);
}

// Whether the number written as a is smaller than the one written as b.
bool less_in_digits(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The states of the range-set scanner:
//   list        before a range, past blanks and commas
//   first       in the first byte's digits
//   dash        just after "F-": the last byte's digits may follow
//   last        in the last byte's digits
//   suffix_dash just after a leading '-': digits must follow
//   suffix      in the suffix length's digits
//   after       after a range: blanks, then a comma or the end
enum class scan_state { list, first, dash, last, suffix_dash, suffix, after };

// Reads a range set ("0-9, -5"); false when it is not one. count is the number
// of ranges, asked the first one.
bool scan_range_set(std::string_view text, std::size_t& count, range_bounds& asked) {
  scan_state state = scan_state::list;
  range_bounds current;
  count = 0;
  auto finish = [&] {
    if (count++ == 0) asked = current;
    current = range_bounds();
    state = scan_state::after;
  };
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const unsigned char c = end ? ',' : static_cast<unsigned char>(text[i]);
    switch (state) {
      case scan_state::list:  // blanks and empty list elements are allowed
        if (is_digit(c)) {
          add_digit(current.first, current.first_digits, c);
          state = scan_state::first;
        } else if (c == '-') {
          current.suffix = true;
          state = scan_state::suffix_dash;
        } else if (!is_ows(c) && c != ',') {
          return false;
        }
        break;
      case scan_state::first:  // "F" so far
        if (is_digit(c)) {
          add_digit(current.first, current.first_digits, c);
        } else if (c == '-' && !end) {
          state = scan_state::dash;
        } else {
          return false;
        }
        break;
      case scan_state::dash:  // "F-"
        if (is_digit(c)) {
          current.has_last = true;
          add_digit(current.last, current.last_digits, c);
          state = scan_state::last;
        } else if (is_ows(c) || c == ',') {
          finish();
          if (c == ',') state = scan_state::list;
        } else {
          return false;
        }
        break;
      case scan_state::last:  // "F-L" so far
        if (is_digit(c)) {
          add_digit(current.last, current.last_digits, c);
        } else if (is_ows(c) || c == ',') {
          finish();
          if (c == ',') state = scan_state::list;
        } else {
          return false;
        }
        break;
      case scan_state::suffix_dash:  // "-"
        if (!is_digit(c)) return false;
        add_digit(current.last, c);
        state = scan_state::suffix;
        break;
      case scan_state::suffix:  // "-N" so far
        if (is_digit(c)) {
          add_digit(current.last, c);
        } else if (is_ows(c) || c == ',') {
          finish();
          if (c == ',') state = scan_state::list;
        } else {
          return false;
        }
        break;
      case scan_state::after:  // a range read
        if (c == ',') {
          state = scan_state::list;
        } else if (!is_ows(c)) {
          return false;
        }
        break;
    }
  }
  return count > 0;
}

bool starts_with_bytes_unit(std::string_view text) {
  const std::string_view unit = "bytes=";
  return starts_with_ignoring_case(text, unit);
}

}  // namespace

byte_range_answer answer_range(std::optional<std::string_view> range, bool if_range, std::uint64_t size) {
  byte_range_answer whole;
  whole.length = size;
  if (!range || if_range || !starts_with_bytes_unit(*range)) return whole;
  std::size_t count = 0;
  range_bounds asked;
  if (!scan_range_set(range->substr(6), count, asked) || count != 1) return whole;
  if (!asked.suffix && asked.has_last && less_in_digits(asked.last_digits, asked.first_digits))
    return whole;  // not a range at all

  byte_range_answer answer;
  const bool none = asked.suffix ? asked.last == 0 || size == 0 : asked.first >= size;
  if (none) {
    answer.status = 416;
    answer.content_range = "bytes */" + std::to_string(size);
    return answer;
  }
  if (asked.suffix) {
    answer.length = asked.last < size ? asked.last : size;
    answer.offset = size - answer.length;
  } else {
    const std::uint64_t last = asked.has_last && asked.last < size - 1 ? asked.last : size - 1;
    answer.offset = asked.first;
    answer.length = last - asked.first + 1;
  }
  answer.status = 206;
  answer.content_range = "bytes " + std::to_string(answer.offset) + "-" +
                         std::to_string(answer.offset + answer.length - 1) + "/" + std::to_string(size);
  return answer;
}
