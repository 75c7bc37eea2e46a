/*
 * Turns byte offsets into line and column numbers by binary search in a table of line starts,
 * which line_starts() fills on first use and the other methods read through it.
 */
#include "helperlib/lines.h"

#include <algorithm>

int line_index::line_of(std::size_t pos) const {
  const std::vector<std::size_t>& starts = line_starts();
  return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin());
}

int line_index::column_of(std::size_t pos) const {
  return static_cast<int>(pos - line_starts()[line_of(pos) - 1]) + 1;
}

std::string_view line_index::line_text(int number) const {
  if (number < 1 || number > line_count()) return {};
  std::size_t start = line_starts()[number - 1];
  std::size_t end = bytes_.find('\n', start);
  if (end == std::string_view::npos) end = bytes_.size();
  if (end > start && bytes_[end - 1] == '\r') --end;
  return bytes_.substr(start, end - start);
}

const std::vector<std::size_t>& line_index::line_starts() const {
  // The 0 pushed first also marks the table as built, even for empty bytes.
  if (starts_.empty()) {
    starts_.push_back(0);
    for (std::size_t i = bytes_.find('\n'); i != std::string_view::npos; i = bytes_.find('\n', i + 1))
      starts_.push_back(i + 1);
  }
  return starts_;
}
