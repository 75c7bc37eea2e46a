// The resource in hand and the bounds of what a run reads.
#pragma once
#include <cstddef>
#include <string>

#include "pagestow/command_line.h"

constexpr std::size_t content_capacity = 10'000'000;
constexpr std::size_t max_path_length = 999;

// The resource in hand: its row of the file table and what the stages learn
// of its content. Each entry starts a fresh one.
struct resource_in_hand {
  std::size_t index = 0;             // its row, the number in its symbols
  const file_entry* entry = nullptr;
  std::string current_path;          // the path it was opened under; named in messages
  // Its bytes: the run's content buffer in a run, where a stage may write up
  // to content_capacity bytes.
  unsigned char* content = nullptr;
  std::size_t content_length = 0;
  bool metadata_removed = false;     // the metadata comment is blanked (metadata.h)
  // Compaction left out the content's last byte: the last value written keeps
  // its comma.
  bool last_byte_dropped = false;
};
