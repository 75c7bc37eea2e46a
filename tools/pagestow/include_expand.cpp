#include "pagestow/include_expand.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "pagestow/chars.h"
#include "pagestow/command_line.h"
#include "pagestow/failure.h"
#include "pagestow/run_state.h"
#include "pagestow/section.h"

namespace {

// The states of the directive scanner:
//   copying          ordinary bytes are copied to the destination
//   after_euro_1252  the byte 0x80 has been read
//   after_euro_utf8  the bytes E2 82 AC have been read
//   command_first    after '(': the next byte begins the command
//   command_rest     inside the command
//   file_first       after the first ':': the next byte begins the file
//   file_rest        inside the file
//   section_first    after the second ':': the next byte begins the section
//   section_rest     inside the section
enum class expand_state {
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

// The stream is read straight into the destination. From its first byte that
// may open a euro sign on, the bytes are scanned from a copy of their own, since
// the expansion grows into the destination; a static buffer is never touched
// beyond the bytes copied, so a resource without directives costs no copy.
unsigned char scratch[content_capacity];

// A directive's field ends at its separator, or earlier at a NUL byte.
std::string_view field(const unsigned char* start, const unsigned char* end) {
  const unsigned char* p = start;
  while (p < end && *p) p++;
  return std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
}

bool is_include_command(std::string_view command) {
  return equal_ignoring_case(command, "g") || equal_ignoring_case(command, "grep");
}

void carry_out(unsigned char*& cursor, unsigned char* bound, std::string_view command,
               std::string_view file, std::string_view section) {
  std::string c(command), f(file), s(section);
  if (settings.verbose_level)
    print("\n\rfunction '%s' p1=%s p2=%s\n\r", c.c_str(), f.c_str(), s.c_str());
  if (!is_include_command(command)) {
    print("pagestow: %s: unknown <include> cmd: %s\n", current.current_path.c_str(), c.c_str());
    fatal_exit();
  }
  extract_section(cursor, bound, command, file, section);
}

// The position of the first byte b in bytes from..n, or n.
std::size_t find_byte(const unsigned char* bytes, std::size_t from, std::size_t n, unsigned char b) {
  const void* p = std::memchr(bytes + from, b, n - from);
  return p ? static_cast<std::size_t>(static_cast<const unsigned char*>(p) - bytes) : n;
}

}  // namespace

std::size_t read_expanded(unsigned char* destination, std::size_t element_size,
                          std::size_t element_count, std::FILE* stream) {
  const std::size_t capacity = element_size * element_count;
  const std::size_t read = std::fread(destination, element_size, element_count, stream) * element_size;
  if (std::ferror(stream)) return 0;
  // A resource longer than the capacity is too large, whatever its expansion.
  if (read == capacity && std::fgetc(stream) != EOF) return capacity;

  // The bytes before the first 0x80 or 0xE2 are in place already.
  const std::size_t start = std::min(find_byte(destination, 0, read, 0x80), find_byte(destination, 0, read, 0xE2));
  if (start == read) return read;
  const std::size_t n = read - start;
  std::unique_ptr<unsigned char[]> large;
  unsigned char* in = scratch;
  if (n > sizeof scratch) {
    large.reset(new unsigned char[n]);
    in = large.get();
  }
  std::memcpy(in, destination + start, n);

  unsigned char* cursor = destination + start;
  unsigned char* const bound = destination + capacity;
  const unsigned char* command = nullptr;
  const unsigned char* command_end = nullptr;
  const unsigned char* file = nullptr;
  const unsigned char* file_end = nullptr;
  const unsigned char* section = nullptr;
  expand_state state = expand_state::copying;
  std::size_t next_80 = 0;  // the next 0x80 and 0xE2 at or after i, or n
  std::size_t next_e2 = 0;

  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = in[i];
    switch (state) {
      case expand_state::copying:
        if (c != 0x80 && c != 0xE2) {
          // The bytes up to the next one that may open a euro sign are copied at once.
          if (next_80 <= i) next_80 = find_byte(in, i, n, 0x80);
          if (next_e2 <= i) next_e2 = find_byte(in, i, n, 0xE2);
          const std::size_t run = (next_80 < next_e2 ? next_80 : next_e2) - i;
          const std::size_t room = static_cast<std::size_t>(bound - cursor);
          if (run > room) {  // the bytes that fit are written, then the read ends
            std::memcpy(cursor, in + i, room);
            return capacity;
          }
          std::memcpy(cursor, in + i, run);
          cursor += run;
          i += run;
        } else if (c == 0x80) {
          state = expand_state::after_euro_1252;
          i += 1;
        } else if (c == 0xE2 && i + 2 < n && in[i + 1] == 0x82 && in[i + 2] == 0xAC) {
          state = expand_state::after_euro_utf8;
          i += 3;
        } else {
          if (cursor == bound) return capacity;
          *cursor++ = c;
          i += 1;
        }
        break;
      case expand_state::after_euro_1252:  // the euro sign is written back when no '(' follows
        if (c == '(') {
          state = expand_state::command_first;
          i += 1;
        } else {
          if (cursor == bound) return capacity;
          *cursor++ = 0x80;
          state = expand_state::copying;
        }
        break;
      case expand_state::after_euro_utf8:
        if (c == '(') {
          state = expand_state::command_first;
          i += 1;
        } else {
          for (unsigned char b : {0xE2, 0x82, 0xAC}) {
            if (cursor == bound) return capacity;
            *cursor++ = b;
          }
          state = expand_state::copying;
        }
        break;
      case expand_state::command_first:  // no field is empty: any byte begins it
        command = in + i;
        state = expand_state::command_rest;
        i += 1;
        break;
      case expand_state::command_rest:
        if (c == ':') {
          command_end = in + i;
          state = expand_state::file_first;
        }
        i += 1;
        break;
      case expand_state::file_first:
        file = in + i;
        state = expand_state::file_rest;
        i += 1;
        break;
      case expand_state::file_rest:
        if (c == ':') {
          file_end = in + i;
          state = expand_state::section_first;
        }
        i += 1;
        break;
      case expand_state::section_first:
        section = in + i;
        state = expand_state::section_rest;
        i += 1;
        break;
      case expand_state::section_rest:
        if (c == ')') {
          carry_out(cursor, bound, field(command, command_end), field(file, file_end),
                    field(section, in + i));
          state = expand_state::copying;
        }
        i += 1;
        break;
    }
  }
  // A euro sign or a directive cut off by the end of the input is dropped.
  return static_cast<std::size_t>(cursor - destination);
}
