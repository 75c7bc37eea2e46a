/*
 * Lays out a table in two passes: the first finds the widest cell of each column, the second pads
 * and joins the cells.
 */
#include "pagestow-check/text_table.h"

#include <algorithm>

std::string table_text(const std::vector<std::vector<std::string>>& table, std::size_t text_columns) {
  // Sized by the first row, so no later row may have more cells.
  std::vector<std::size_t> width(table.empty() ? 0 : table[0].size(), 0);
  for (const auto& row : table)
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  std::string text;
  for (const auto& row : table) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::string pad(width[c] - row[c].size(), ' ');
      // In a number column 8 wide, "300" gets five blanks before it.
      line += c < text_columns ? row[c] + pad : pad + row[c];
      if (c + 1 < row.size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}
