#include "pagestow/text_stream.h"

#include <cstring>

std::size_t read_text_stream(std::FILE* stream, unsigned char* destination, std::size_t capacity,
                             bool& too_large) {
  too_large = false;
  std::size_t count = 0;
  bool held_cr = false;  // a CR whose partner may open the next block
  unsigned char block[65536];
  auto emit = [&](unsigned char c) {
    if (count == capacity) {
      too_large = true;
      return false;
    }
    destination[count++] = c;
    return true;
  };
  for (;;) {
    std::size_t n = std::fread(block, 1, sizeof block, stream);
    if (n == 0) break;
    // A byte 0x1A ends the text: the block is read up to it.
    const void* end_of_text = std::memchr(block, 0x1A, n);
    const std::size_t limit =
        end_of_text ? static_cast<std::size_t>(static_cast<const unsigned char*>(end_of_text) - block) : n;
    std::size_t i = 0;
    while (i < limit) {
      if (held_cr) {
        held_cr = false;
        if (block[i] == '\n') {
          if (!emit('\n')) return count;
          i++;
          continue;
        }
        if (!emit('\r')) return count;
      }
      // The bytes up to the next CR are copied at once.
      const void* cr = std::memchr(block + i, '\r', limit - i);
      const std::size_t run_end =
          cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - block) : limit;
      const std::size_t run = run_end - i;
      if (run > capacity - count) {
        std::memcpy(destination + count, block + i, capacity - count);
        count = capacity;
        too_large = true;
        return count;
      }
      std::memcpy(destination + count, block + i, run);
      count += run;
      i = run_end;
      if (i < limit) {
        held_cr = true;
        i++;
      }
    }
    if (end_of_text) {
      if (held_cr) emit('\r');  // a CR just before the end of the text stays
      return count;
    }
  }
  if (held_cr) emit('\r');
  return count;
}
