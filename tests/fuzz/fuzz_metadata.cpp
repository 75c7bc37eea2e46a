// Fuzz target: the metadata comment search and its word scanner. The content
// is the input itself; the first two bytes also pick a start and a window for
// a direct call of the word scanner. Both are compared with plain models, and
// the blanking is checked byte by byte against the original.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_reference.h"
#include "pagestow/metadata.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

using reference::space;

// A word: word characters that end at whitespace inside the window.
struct word {
  std::size_t start = 0, length = 0, next = 0;
};

bool model_word(const std::string& c, std::size_t window, std::size_t from, word& w) {
  std::size_t i = from;
  while (i < window && space(c[i])) i++;
  std::size_t start = i;
  while (i < window && !space(c[i])) i++;
  if (i >= window) return false;
  w.start = start;
  w.length = i - start;
  while (i < window && space(c[i])) i++;
  w.next = i;
  return true;
}

struct found_comment {
  bool found = false;
  std::size_t begin = 0, end = 0;  // the blanked bytes
  std::string servlet;
  bool has_flags = false;
  std::string flags;
};

std::string text_of(const std::string& c, const word& w) {
  std::string s = c.substr(w.start, w.length);
  return s.substr(0, s.find('\0'));  // the handed-on text ends before a NUL byte
}

found_comment model_search(const std::string& c) {
  found_comment r;
  const std::size_t window = c.size() < 1000 ? c.size() : 1000;
  for (std::size_t k = 0; k + 5 <= window; k++) {
    if (c.compare(k, 4, "<!--") != 0 || !space(c[k + 4])) continue;
    word w;
    if (!model_word(c, window, k + 5, w) || c.substr(w.start, w.length) != "servlet") continue;
    word servlet;
    if (!model_word(c, window, w.next, servlet) || servlet.length > 60) continue;
    word after;
    if (!model_word(c, window, servlet.next, after)) continue;
    word flags;
    bool has_flags = false;
    if (after.length == 5) {
      if (c.substr(after.start, 5) != "flags") continue;
      if (!model_word(c, window, after.next, flags) || flags.length > 120) continue;
      has_flags = true;
      if (!model_word(c, window, flags.next, after)) continue;
    }
    if (c.substr(after.start, after.length) != "-->") continue;
    r.found = true;
    r.begin = k;
    r.end = after.next;
    r.servlet = text_of(c, servlet);
    r.has_flags = has_flags;
    if (has_flags) r.flags = text_of(c, flags);
    return r;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string original(reinterpret_cast<const char*>(data), size);

  // The word scanner alone, over an exactly sized copy so that a read at or
  // past the window end is caught.
  if (size >= 2) {
    std::size_t window = data[0] % (size + 1);
    std::size_t from = window ? data[1] % window : 0;
    std::vector<unsigned char> bytes(data, data + window);
    std::size_t start = from, next = 12345;
    std::size_t length = next_word(bytes.data(), window, start, next);
    word w;
    bool expected = model_word(original, window, from, w);
    check((length != 0) == expected);
    if (expected) {
      check(length == w.length && start == w.start && next == w.next);
      check(length >= 1 && next <= window && start + length < window);
    } else {
      check(next == 12345);
    }
  }

  unsigned char* content = new unsigned char[size ? size : 1];
  if (size) std::memcpy(content, data, size);
  const text unset = std::string_view("unset");
  text servlet = unset, flags = unset;
  std::deque<std::string> texts;
  const bool found = parse_metadata(content, size, servlet, flags, texts);
  const found_comment m = model_search(original);
  const std::string after(reinterpret_cast<const char*>(content), size);
  delete[] content;

  check(found == m.found);
  if (!found) {
    // Nothing changes: the content and both places stay as they were.
    check(after == original);
    check(servlet == unset && flags == unset);
    return 0;
  }
  // One contiguous blanked range that begins with "<!--" and lies inside the
  // first 1000 bytes; every other byte unchanged.
  check(m.end <= 1000 && m.begin + 19 <= m.end);
  check(original.compare(m.begin, 4, "<!--") == 0);
  for (std::size_t i = 0; i < size; i++)
    check(i >= m.begin && i < m.end ? after[i] == '\0' : after[i] == original[i]);
  check(servlet && *servlet == m.servlet);
  check(servlet->size() <= 60);
  check(flags.has_value() == m.has_flags);
  if (flags) check(*flags == m.flags && flags->size() <= 120);
  // The texts are copies that outlive the content.
  check(servlet->data() < reinterpret_cast<const char*>(data) ||
        servlet->data() >= reinterpret_cast<const char*>(data) + size);
  return 0;
}
