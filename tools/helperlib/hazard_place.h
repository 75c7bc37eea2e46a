// What the hazard scans share: the place of a byte as a warning names it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "helperlib/hazards.h"
#include "helperlib/lines.h"

inline unsigned char byte_at(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// Line, column and text of a byte position, as warnings name them.
class locator {
 public:
  explicit locator(std::string_view bytes) : lines_(bytes) {}
  hazard at(const std::string& file, std::size_t pos, std::string what) const {
    hazard h;
    h.file = file;
    h.line = lines_.line_of(pos);
    h.column = lines_.column_of(pos);
    h.what = std::move(what);
    h.source_line = std::string(lines_.line_text(h.line));
    return h;
  }
  std::string place(std::size_t pos) const {
    return "line " + std::to_string(lines_.line_of(pos)) + ", column " + std::to_string(lines_.column_of(pos));
  }

 private:
  line_index lines_;
};

// A warning about a file as a whole.
inline hazard whole_file(const std::string& file, std::string what) {
  hazard h;
  h.file = file;
  h.what = std::move(what);
  return h;
}
