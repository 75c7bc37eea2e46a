/*
 * Parses the table's text into rows and looks up a path's extension in them. read_kinds takes one
 * line at a time, splits it with words_of and stops at the first column that is wrong.
 * resource_kinds parses the built-in text on first use and keeps the rows, so the pointers that
 * kind_of returns stay valid until the program exits.
 */
#include "helperlib/resource_kinds.h"

#include "helperlib/resource_kinds_text.h"
#include "pagestow/chars.h"

namespace {

// The words of a line, split at blanks.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_space(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::string read_kinds(std::string_view text, std::vector<resource_kind>& out) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without a final line feed end is npos, and dropping all the rest ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    const std::vector<std::string_view> w = words_of(line);
    // words_of yields no empty word, so w[0][0] exists here. Skipped lines are already counted,
    // which keeps the numbers in messages true.
    if (w.empty() || w[0][0] == '#') continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (w.size() != 6) return where + "a row has six columns";
    resource_kind k;
    k.extension = std::string(w[0]);
    k.content_type = std::string(w[1]);
    if (w[2] == "page") k.role = kind_role::page;
    else if (w[2] == "asset") k.role = kind_role::asset;
    else if (w[2] == "omit") k.role = kind_role::omit;
    else return where + "the role is page, asset or omit";
    if (w[3] != "text" && w[3] != "binary") return where + "the data is text or binary";
    k.text = w[3] == "text";
    if (w[4] != "yes" && w[4] != "no") return where + "compressed is yes or no";
    k.compressed = w[4] == "yes";
    k.group = std::string(w[5]);
    // Rows read before a faulty line stay in out.
    out.push_back(std::move(k));
  }
  return std::string();
}

const std::vector<resource_kind>& resource_kinds() {
  // Read once; the table's own test holds it to be well formed.
  static const std::vector<resource_kind> kinds = [] {
    std::vector<resource_kind> rows;
    read_kinds(resource_kinds_text, rows);
    return rows;
  }();
  return kinds;
}

const resource_kind* kind_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // In "/ui/v1.2/Makefile" the last dot is at 6 and the last slash at 8, so the dot belongs to a
  // folder.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
  const std::string_view extension = path.substr(dot + 1);
  for (const resource_kind& k : resource_kinds())
    if (equal_ignoring_case(extension, k.extension)) return &k;
  return nullptr;
}
