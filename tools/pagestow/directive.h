// Include directives: where each stands in a page and what its three fields say.
// The expanding read carries them out; pagestow-check and pagestow-serve warn
// about them; all three find them here.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A directive from its euro sign (0x80, or E2 82 AC) and '(' to its ')' (end is
// the byte after it), or to the end of the bytes when it is never closed.
// A field ends at its separator, or earlier at a NUL byte.
struct directive_span {
  std::size_t start = 0;
  std::size_t end = 0;
  bool closed = false;
  std::string command, file, section;
};

// Every directive in bytes, in order. kept is where the bytes the expanding read
// keeps end: bytes.size(), or the start of a euro sign that the end of the bytes
// cuts off before its '('.
std::vector<directive_span> find_directives(std::string_view bytes, std::size_t& kept);
std::vector<directive_span> find_directives(std::string_view bytes);
