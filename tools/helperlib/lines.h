// Lines of a file's bytes as a compiler counts them: from 1, ended by line
// feeds, columns in bytes from 1.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

class line_index {
 public:
  explicit line_index(std::string_view bytes) : bytes_(bytes) {}

  int line_of(std::size_t pos) const;
  int column_of(std::size_t pos) const;
  int line_count() const { return static_cast<int>(line_starts().size()); }
  // Line number's text without its line end (LF or CR LF); empty past the last.
  std::string_view line_text(int number) const;

 private:
  // Counted when a place is first asked for: most files have none.
  const std::vector<std::size_t>& line_starts() const;
  std::string_view bytes_;
  mutable std::vector<std::size_t> starts_;
};
