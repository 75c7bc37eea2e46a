// Fuzz target: the section scan over bytes already read. The input is one byte
// that sets a small bound, the section text, a NUL byte, and the include text.
// The scan runs once without a limit and once into a destination of the small
// size; both are held against a plain model of how comments open and close.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_reference.h"
#include "pagestow/section.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Runs the scan into a destination of exactly room bytes, so that a write at or
// past the bound is caught; returns what was copied.
std::string scan(const std::string& bytes, std::string_view section, std::size_t room) {
  unsigned char* destination = new unsigned char[room];
  unsigned char* cursor = destination;
  unsigned char* const bound = destination + room;
  scan_sections(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), section, cursor,
                bound);
  check(cursor >= destination && cursor <= bound);
  std::string copied(reinterpret_cast<char*>(destination), static_cast<std::size_t>(cursor - destination));
  delete[] destination;
  return copied;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t small = data[0] % 64;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = rest.find('\0');
  if (cut == std::string::npos) return 0;
  const std::string section = rest.substr(0, cut);
  const std::string bytes = rest.substr(cut + 1);

  const std::string unlimited = scan(bytes, section, bytes.size() * 3 + 3);
  check(unlimited == reference::section_copy(bytes, section));
  // A small bound only cuts the copy short.
  check(scan(bytes, section, small) == unlimited.substr(0, small));
  // Every copied byte comes from the text, so the copy never outgrows it.
  check(unlimited.size() <= bytes.size());
  // A section shorter than every comment name copies nothing: the empty section
  // matches no name, since every name has at least one byte.
  if (section.empty()) check(unlimited.empty());
  return 0;
}
