#include "pagestow/directive.h"

#include <algorithm>

namespace {

unsigned char byte_at(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// The states of the directive scanner:
//   copying          ordinary bytes
//   after_euro_1252  the byte 0x80 has been read
//   after_euro_utf8  the bytes E2 82 AC have been read
//   command_first    after '(': the next byte begins the command
//   command_rest     inside the command
//   file_first       after the first ':': the next byte begins the file
//   file_rest        inside the file
//   section_first    after the second ':': the next byte begins the section
//   section_rest     inside the section
enum class directive_state {
  copying,
  after_euro_1252,
  after_euro_utf8,
  command_first,
  command_rest,
  file_first,
  file_rest,
  section_first,
  section_rest,
};

// A directive's field ends at its separator, or earlier at a NUL byte.
std::string field(std::string_view bytes, std::size_t start, std::size_t end) {
  std::size_t nul = bytes.find('\0', start);
  return std::string(bytes.substr(start, std::min(end, nul) - start));
}

}  // namespace

std::vector<directive_span> find_directives(std::string_view bytes, std::size_t& kept) {
  std::vector<directive_span> found;
  directive_state state = directive_state::copying;
  std::size_t start = 0, command = 0, command_end = 0, file = 0, file_end = 0, section = 0;
  const std::size_t n = bytes.size();
  std::size_t next_80 = 0, next_e2 = 0;  // the next 0x80 and 0xE2 found, or n
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = byte_at(bytes, i);
    switch (state) {
      case directive_state::copying:
        if (c != 0x80 && c != 0xE2) {  // straight on to the next byte that may open a euro sign
          if (next_80 <= i) next_80 = std::min(bytes.find('\x80', i), n);
          if (next_e2 <= i) next_e2 = std::min(bytes.find('\xE2', i), n);
          i = std::min(next_80, next_e2);
        } else if (c == 0x80) {
          start = i;
          state = directive_state::after_euro_1252;
          i += 1;
        } else if (c == 0xE2 && i + 2 < n && byte_at(bytes, i + 1) == 0x82 && byte_at(bytes, i + 2) == 0xAC) {
          start = i;
          state = directive_state::after_euro_utf8;
          i += 3;
        } else {
          i += 1;
        }
        break;
      case directive_state::after_euro_1252:  // without '(' the byte is looked at again
      case directive_state::after_euro_utf8:
        if (c == '(') {
          state = directive_state::command_first;
          i += 1;
        } else {
          state = directive_state::copying;
        }
        break;
      case directive_state::command_first:  // no field is empty: any byte begins it
        command = i;
        state = directive_state::command_rest;
        i += 1;
        break;
      case directive_state::command_rest:
        if (c == ':') {
          command_end = i;
          state = directive_state::file_first;
        }
        i += 1;
        break;
      case directive_state::file_first:
        file = i;
        state = directive_state::file_rest;
        i += 1;
        break;
      case directive_state::file_rest:
        if (c == ':') {
          file_end = i;
          state = directive_state::section_first;
        }
        i += 1;
        break;
      case directive_state::section_first:
        section = i;
        state = directive_state::section_rest;
        i += 1;
        break;
      case directive_state::section_rest:
        if (c == ')') {
          found.push_back({start, i + 1, true, field(bytes, command, command_end), field(bytes, file, file_end),
                           field(bytes, section, i)});
          state = directive_state::copying;
        }
        i += 1;
        break;
    }
  }
  kept = n;
  if (state == directive_state::after_euro_1252 || state == directive_state::after_euro_utf8)
    kept = start;
  else if (state != directive_state::copying)
    found.push_back({start, n, false, {}, {}, {}});
  return found;
}

std::vector<directive_span> find_directives(std::string_view bytes) {
  std::size_t kept = 0;
  return find_directives(bytes, kept);
}

