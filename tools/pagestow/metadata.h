// The metadata comment that names a resource's servlet and flags.
#pragma once
#include <cstddef>
#include <deque>
#include <string>

#include "pagestow/command_line.h"

constexpr std::size_t metadata_window = 1000;

// Scans one word from word_start, which is set to the word's first byte. Returns
// its length, or 0 when no word ends at whitespace before window_end; on success
// next_position is the first byte after the whitespace run that follows it.
std::size_t next_word(const unsigned char* content, std::size_t window_end,
                      std::size_t& word_start, std::size_t& next_position);

// Looks for the first complete metadata comment in the first 1000 bytes. When
// found, overwrites it with NUL bytes, sets servlet and flags (flags absent when
// the comment has none) and returns true; otherwise changes nothing. The texts
// that servlet and flags view are kept in texts.
bool parse_metadata(unsigned char* content, std::size_t content_length, text& servlet, text& flags,
                    std::deque<std::string>& texts);
