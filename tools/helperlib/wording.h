// How counts read in messages and pages.
#pragma once
#include <cstddef>
#include <string>

// "1 resource", "2 resources": the word with an 's' unless n is 1.
inline std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}
