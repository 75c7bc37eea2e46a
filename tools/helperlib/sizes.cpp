/*
 * Sums resource sizes and words comparisons of them for a report. Sizes are unsigned, so the texts
 * subtract the smaller from the larger and write the sign themselves.
 */
#include "helperlib/sizes.h"

#include <cstdio>

#include "helperlib/wording.h"

void size_totals::add(std::optional<std::uintmax_t> original_size, std::uintmax_t embedded_size) {
  ++resources;
  // A resource of unknown original size adds to unread and embedded, but nothing to original.
  if (original_size)
    original += *original_size;
  else
    ++unread;
  embedded += embedded_size;
}

std::intmax_t size_totals::saved() const {
  return static_cast<std::intmax_t>(original) - static_cast<std::intmax_t>(embedded);
}

std::string share_text(std::uintmax_t embedded, std::optional<std::uintmax_t> original) {
  if (!original || *original == 0) return "-";
  // Adding half the divisor rounds to the nearest whole percent: 2 of 3 bytes is (200 + 1) / 3 =
  // 67.
  return std::to_string((embedded * 100 + *original / 2) / *original) + "%";
}

std::string difference_text(std::uintmax_t before, std::uintmax_t after, bool grouped_digits) {
  if (before == after) return "0";
  const std::uintmax_t d = after > before ? after - before : before - after;
  return (after > before ? "+" : "-") + (grouped_digits ? grouped(d) : std::to_string(d));
}

std::string change_percent(std::uintmax_t before, std::uintmax_t after) {
  if (before == after) return "0.0%";
  // Growth from nothing has no percentage, and the division below needs a nonzero before.
  if (before == 0) return "new";
  const double d = after > before ? static_cast<double>(after - before) : static_cast<double>(before - after);
  char text[64];
  // Halves round up, which the binary fraction alone may not do (2.55 is 2.5499...).
  std::snprintf(text, sizeof text, "%c%.1f%%", after > before ? '+' : '-', d * 100.0 / static_cast<double>(before) + 1e-9);
  return text;
}
