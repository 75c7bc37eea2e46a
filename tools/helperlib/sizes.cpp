#include "helperlib/sizes.h"

void size_totals::add(std::optional<std::uintmax_t> original_size, std::uintmax_t embedded_size) {
  ++resources;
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
  return std::to_string((embedded * 100 + *original / 2) / *original) + "%";
}
