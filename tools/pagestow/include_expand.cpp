#include "pagestow/include_expand.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "pagestow/chars.h"
#include "pagestow/directive.h"
#include "pagestow/include_file.h"
#include "pagestow/run_state.h"

namespace {

bool is_include_command(std::string_view command) {
  return equal_ignoring_case(command, "g") || equal_ignoring_case(command, "grep");
}

void carry_out(run_state& run, unsigned char*& cursor, unsigned char* bound, std::string_view command,
               std::string_view file, std::string_view section) {
  std::string c(command), f(file), s(section);
  if (run.settings.verbose_level)
    print(run.failure, "\n\rfunction '%s' p1=%s p2=%s\n\r", c.c_str(), f.c_str(), s.c_str());
  if (!is_include_command(command)) {
    print(run.failure, "pagestow: %s: unknown <include> cmd: %s\n", run.current.current_path.c_str(), c.c_str());
    fatal_exit(run.failure);
  }
  extract_section(run, cursor, bound, command, file, section);
}

// The position of the first byte b in bytes from..n, or n.
std::size_t find_byte(const unsigned char* bytes, std::size_t from, std::size_t n, unsigned char b) {
  const void* p = std::memchr(bytes + from, b, n - from);
  return p ? static_cast<std::size_t>(static_cast<const unsigned char*>(p) - bytes) : n;
}

}  // namespace

std::size_t read_expanded(run_state& run, unsigned char* destination, std::size_t element_size,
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
  // The stream is read straight into the destination. From its first byte that
  // may open a euro sign on, the bytes are scanned from a copy of their own,
  // since the expansion grows into the destination; the run's buffer is never
  // touched beyond the bytes copied, so a resource without directives costs no
  // copy.
  std::unique_ptr<unsigned char[]> large;
  unsigned char* in = run.expand_input.get();
  if (n > content_capacity) {
    large.reset(new unsigned char[n]);
    in = large.get();
  }
  std::memcpy(in, destination + start, n);

  unsigned char* cursor = destination + start;
  unsigned char* const bound = destination + capacity;
  // Copies the bytes from..to of the input; false when they do not fit, with
  // the bytes that fit written.
  auto copy = [&](std::size_t from, std::size_t to) {
    const std::size_t room = static_cast<std::size_t>(bound - cursor);
    if (to - from > room) {
      std::memcpy(cursor, in + from, room);
      return false;
    }
    std::memcpy(cursor, in + from, to - from);
    cursor += to - from;
    return true;
  };
  // A directive or a euro sign cut off by the end of the input is dropped.
  std::size_t kept = n;
  std::size_t copied = 0;  // the input before this is written or carried out
  for (const directive_span& d : find_directives(std::string_view(reinterpret_cast<const char*>(in), n), kept)) {
    if (!copy(copied, d.start)) return capacity;
    if (!d.closed) return static_cast<std::size_t>(cursor - destination);
    carry_out(run, cursor, bound, d.command, d.file, d.section);
    copied = d.end;
  }
  if (!copy(copied, kept)) return capacity;
  return static_cast<std::size_t>(cursor - destination);
}
