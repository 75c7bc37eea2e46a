// Compaction, the step between reading a resource and emitting it when it is
// not compressed: whitespace runs of markup cut, and the blanked bytes of a
// removed metadata comment left out. What is left is the bytes of the array.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pagestow/resource.h"

// Compacts the resource in hand in place when its path is markup (is_markup)
// or its metadata comment was removed; sets content_length to the bytes left
// and last_byte_dropped. Not for a compressed resource, whose bytes are
// gzip's output.
void compact_resource(resource_in_hand& r);

// What a whitespace run carries from one piece of a resource into the next:
// whether it holds a line break, and a blank, so far.
struct compaction_state {
  std::uint64_t line_break_seen = 0;
  std::uint64_t blank_seen = 0;
};

// The most bytes one call of compact takes.
constexpr std::size_t compaction_chunk = 4096;

// Gathers the bytes that are written of n bytes (at most compaction_chunk) into
// kept, which has room for n + 8 bytes, and returns their number; last_kept
// tells whether the last of the n bytes is among them. metadata_blank bytes
// are left out when drop_blanked is set; in markup a whitespace byte is left
// out when its run, up to and including it, holds both a line break and a
// blank. Call it for markup or drop_blanked only (else every byte is kept);
// state goes on from the resource's previous piece, fresh for each resource.
std::size_t compact(const unsigned char* bytes, std::size_t n, unsigned char* kept,
                    compaction_state& state, bool drop_blanked, bool markup, bool& last_kept);
