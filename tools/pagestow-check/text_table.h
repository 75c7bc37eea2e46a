// The tables of the text report: columns padded to their widest cell.
#pragma once
#include <string>
#include <vector>

// The rows as lines: the first text_columns cells to the left, the numbers
// after them to the right, two blanks between, no blank at a line's end.
std::string table_text(const std::vector<std::vector<std::string>>& table, std::size_t text_columns);
