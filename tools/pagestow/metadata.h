// The metadata comment that names a resource's servlet and flags.
#pragma once
#include <cstddef>
#include <deque>
#include <string>

#include "pagestow/command_line.h"

constexpr std::size_t metadata_window = 1000;

// A metadata comment that is read is removed by blanking it in place: its bytes
// become metadata_blank, so that the bytes after it keep their offsets. What
// the blanked bytes become is decided here alone:
// - the array of a resource whose comment was removed leaves out every
//   metadata_blank byte of it, the comment's and any other (compact_resource);
// - gzip is given the content from unblanked_start on, so only the blanked
//   bytes at the very start are left out of a compressed resource.
constexpr unsigned char metadata_blank = 0;

// The first byte of content that is not metadata_blank, or length: what a
// resource whose comment was removed gives gzip starts there.
std::size_t unblanked_start(const unsigned char* content, std::size_t length);

// Scans one word from word_start, which is set to the word's first byte. Returns
// its length, or 0 when no word ends at whitespace before window_end; on success
// next_position is the first byte after the whitespace run that follows it.
std::size_t next_word(const unsigned char* content, std::size_t window_end,
                      std::size_t& word_start, std::size_t& next_position);

// Looks for the first complete metadata comment in the first 1000 bytes. When
// found, blanks it (from its "<!--" to the whitespace after its "-->"), sets
// servlet and flags (flags absent when the comment has none) and, when given,
// comment_start to the offset of its '<', and returns true; otherwise changes
// nothing. The texts that servlet and flags view are kept in texts.
bool parse_metadata(unsigned char* content, std::size_t content_length, text& servlet, text& flags,
                    std::deque<std::string>& texts, std::size_t* comment_start = nullptr);
