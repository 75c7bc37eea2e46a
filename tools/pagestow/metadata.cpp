#include "pagestow/metadata.h"

#include <cstring>
#include <deque>
#include <string>

#include "pagestow/chars.h"

namespace {

constexpr std::size_t max_servlet_length = 60;
constexpr std::size_t max_flags_length = 120;

bool word_is(const unsigned char* content, std::size_t start, std::size_t length, const char* word) {
  return length == std::strlen(word) && std::memcmp(content + start, word, length) == 0;
}

// A copy of the word that ends before a NUL byte inside it.
std::string_view keep_text(std::deque<std::string>& texts, const unsigned char* content, std::size_t start,
                           std::size_t length) {
  const char* p = reinterpret_cast<const char*>(content + start);
  texts.emplace_back(p, strnlen(p, length));
  return texts.back();
}

}  // namespace

std::size_t next_word(const unsigned char* content, std::size_t window_end,
                      std::size_t& word_start, std::size_t& next_position) {
  std::size_t i = word_start;
  while (i < window_end && is_space(content[i])) i++;
  if (i >= window_end) return 0;
  word_start = i;
  while (i < window_end && !is_space(content[i])) i++;
  if (i >= window_end) return 0;  // a word must end at whitespace inside the window
  std::size_t length = i - word_start;
  while (i < window_end && is_space(content[i])) i++;
  next_position = i;
  return length;
}

std::size_t unblanked_start(const unsigned char* content, std::size_t length) {
  std::size_t start = 0;
  while (start < length && content[start] == metadata_blank) start++;
  return start;
}

bool parse_metadata(unsigned char* content, std::size_t content_length, text& servlet, text& flags,
                    std::deque<std::string>& texts, std::size_t* comment_start) {
  std::size_t window = content_length < metadata_window ? content_length : metadata_window;
  if (window <= 1) return false;
  for (std::size_t k = 0; k + 1 < window; k++) {
    if (k + 4 >= window || std::memcmp(content + k, "<!--", 4) != 0 || !is_space(content[k + 4]))
      continue;
    std::size_t start = k + 5, next = 0;
    std::size_t length = next_word(content, window, start, next);
    if (!word_is(content, start, length, "servlet")) continue;

    std::size_t servlet_start = next;
    std::size_t servlet_length = next_word(content, window, servlet_start, next);
    if (servlet_length < 1 || servlet_length > max_servlet_length) continue;

    start = next;
    length = next_word(content, window, start, next);
    if (length == 0) continue;
    std::size_t flags_start = 0, flags_length = 0;
    if (length == 5) {
      if (!word_is(content, start, length, "flags")) continue;
      flags_start = next;
      flags_length = next_word(content, window, flags_start, next);
      if (flags_length < 1 || flags_length > max_flags_length) continue;
      start = next;
      length = next_word(content, window, start, next);
    }
    if (!word_is(content, start, length, "-->")) continue;

    servlet = keep_text(texts, content, servlet_start, servlet_length);
    flags.reset();
    if (flags_length) flags = keep_text(texts, content, flags_start, flags_length);
    std::memset(content + k, metadata_blank, next - k);
    if (comment_start) *comment_start = k;
    return true;
  }
  return false;
}
