#include "pagestow/section.h"

void scan_sections(const unsigned char* bytes, std::size_t count, std::string_view section,
                   unsigned char*& cursor, unsigned char* bound) {
  scan_section_comments(
      bytes, count, [section](std::string_view name) { return section_name_matches(name, section); },
      [&](std::size_t from, std::size_t to) {
        std::size_t n = to - from;
        const std::size_t room = static_cast<std::size_t>(bound - cursor);
        if (n > room) n = room;
        std::memcpy(cursor, bytes + from, n);
        cursor += n;
      });
}
