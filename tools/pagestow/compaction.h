// Whitespace compaction of markup and the leaving out of a removed metadata
// comment's NUL bytes: the bytes of a resource that the emitter writes.
#pragma once
#include <cstddef>
#include <cstdint>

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
// tells whether the last of the n bytes is among them. NUL bytes are left out
// when skip_nul is set; in markup a whitespace byte is left out when its run,
// up to and including it, holds both a line break and a blank. Call it for
// markup or skip_nul only (else every byte is written); state goes on from the
// resource's previous piece, fresh for each resource.
std::size_t compact(const unsigned char* bytes, std::size_t n, unsigned char* kept,
                    compaction_state& state, bool skip_nul, bool markup, bool& last_kept);
