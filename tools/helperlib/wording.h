// How counts read in messages and pages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// "1 resource", "2 resources": the word with an 's' unless n is 1.
inline std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// "462,895": the digits of n in groups of three.
inline std::string grouped(std::uintmax_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}
