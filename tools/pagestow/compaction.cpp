#include "pagestow/compaction.h"

#include <cstring>

#include "pagestow/metadata.h"
#include "pagestow/rules.h"

namespace {

// Compaction works on blocks of 64 bytes, each byte a bit of a word: bit j
// stands for byte j of the block. Whitespace runs end too unpredictably for a
// branch per byte, and the run state carried from byte to byte would make a
// chain of 64 steps; on masks the whole block takes a few word operations.
//
// A whitespace byte is dropped when its run, up to and including it, holds
// both a line break and a blank: the flags line_break_seen and blank_seen are
// then both set after it. A run is a stretch of whitespace and left-out NUL
// bytes (which end no run); any other byte ends it.
using word = std::uint64_t;
constexpr std::size_t block = 64;

// The eight bytes at p in one word, the first in the lowest eight bits
// whatever the machine's byte order; compilers make this one load.
inline word load_word(const unsigned char* p) {
  return word(p[0]) | word(p[1]) << 8 | word(p[2]) << 16 | word(p[3]) << 24 |
         word(p[4]) << 32 | word(p[5]) << 40 | word(p[6]) << 48 | word(p[7]) << 56;
}

inline void store_word(unsigned char* p, word w) {
  for (int j = 0; j < 8; j++) p[j] = static_cast<unsigned char>(w >> 8 * j);
}

// The kinds of byte, as bit numbers in a flag byte.
constexpr unsigned line_break_bit = 0, blank_bit = 1, nul_bit = 2;

// The flags of n bytes: is_line_break, is_blank and NUL. Written without a
// table or a branch, so that compilers check many bytes at once (through the
// functions of chars.h the loop is not vectorized and takes twice the
// instructions).
template <bool drop_blanked>
void classify(const unsigned char* bytes, std::size_t n, unsigned char* flags) {
  for (std::size_t i = 0; i < n; i++) {
    const unsigned char c = bytes[i];
    const unsigned char line_break = (c == '\r') | (c == '\n');
    const unsigned char from_9_to_13 = static_cast<unsigned char>(c - 9) < 5;
    const unsigned char blank = (c == ' ') | (from_9_to_13 & !line_break);
    const unsigned char nul = drop_blanked && c == metadata_blank;
    flags[i] = static_cast<unsigned char>(line_break << line_break_bit | blank << blank_bit |
                                          nul << nul_bit);
  }
}

// The masks of the kinds of byte in a block, from its 64 flag bytes.
struct block_kinds {
  word line_breaks = 0, blanks = 0, nuls = 0;
};

template <bool drop_blanked>
inline block_kinds kinds_of(const unsigned char* flags) {
  constexpr word ones = 0x0101010101010101u;
  // The multiplication moves bit 0 of byte j to bit 56 + j, nothing else there.
  constexpr word gather_bits = 0x0102040810204080u;
  block_kinds k;
  for (std::size_t i = 0; i < block; i += 8) {
    const word w = load_word(flags + i);
    k.line_breaks |= ((w >> line_break_bit & ones) * gather_bits) >> 56 << i;
    k.blanks |= ((w >> blank_bit & ones) * gather_bits) >> 56 << i;
    if (drop_blanked) k.nuls |= ((w >> nul_bit & ones) * gather_bits) >> 56 << i;
  }
  return k;
}

// The bytes of a run at or after a byte of kind in the same run, where run
// holds the bytes of runs and kind is part of it; seen says whether the run
// that goes on from the block before holds such a byte, and is set for the
// next block.
inline word seen_in_run(word run, word kind, word& seen) {
  // Adding a bit at the start of a stretch of run bytes without kind clears
  // the stretch: the stretches that follow a byte of kind.
  const word rest = run & ~kind;
  const word starts = (kind << 1 | seen) & rest;
  const word after_kind = kind | (rest & ~(rest + starts));
  seen = after_kind >> 63;
  return after_kind;
}

// The mask of the kept bytes of a block from its flags.
template <bool drop_blanked, bool markup>
inline word kept_mask(const unsigned char* flags, compaction_state& state) {
  const block_kinds k = kinds_of<drop_blanked>(flags);
  if (!markup) return ~k.nuls;
  const word run = k.line_breaks | k.blanks | k.nuls;
  const word both = seen_in_run(run, k.line_breaks, state.line_break_seen) &
                    seen_in_run(run, k.blanks, state.blank_seen);
  return ~((both & (k.line_breaks | k.blanks)) | k.nuls);
}

// How a group of eight bytes is gathered, by the mask of its kept bytes: most
// keep all, none, or the first or the last few (an indentation begins or ends
// inside the group), and then the kept bytes are the group shifted down by
// shift bytes; any other mask is mixed.
struct group_table {
  static constexpr unsigned char mixed = 0xFF;
  unsigned char count[256];
  unsigned char shift[256];
  group_table() {
    for (int m = 0; m < 256; m++) {
      count[m] = static_cast<unsigned char>(m ? count[m >> 1] + (m & 1) : 0);
      const int dropped = ~m & 0xFF;
      if ((m & (m + 1)) == 0)
        shift[m] = 0;
      else if ((dropped & (dropped + 1)) == 0)
        shift[m] = static_cast<unsigned char>(8 - count[m]);
      else
        shift[m] = mixed;
    }
  }
};

const group_table groups;

// Appends the kept bytes of a block at kept + k, and returns the new k. The
// eight bytes after them may be overwritten.
inline std::size_t gather_block(const unsigned char* from, word keep, unsigned char* kept,
                                std::size_t k) {
  // Unrolled, so that the end of the loop is no branch to predict.
#pragma GCC unroll 8
  for (std::size_t j = 0; j < block; j += 8, keep >>= 8) {
    const unsigned eight = keep & 0xFF;
    const unsigned shift = groups.shift[eight];
    const word w = load_word(from + j);
    if (shift != group_table::mixed) {
      store_word(kept + k, w >> 8 * shift);
      k += groups.count[eight];
    } else {
      for (unsigned b = 0; b < 8; b++) {
        kept[k] = static_cast<unsigned char>(w >> 8 * b);
        k += eight >> b & 1;
      }
    }
  }
  return k;
}

// Gathers the kept bytes of n bytes, at most compaction_chunk, into kept;
// returns their number and sets last_kept to whether the last of the n bytes is kept.
template <bool drop_blanked, bool markup>
std::size_t gather(const unsigned char* bytes, std::size_t n, unsigned char* kept,
                   compaction_state& state, bool& last_kept) {
  // Flags past the n bytes are 0, bytes that end a run; what they leave in the
  // state does not matter, as nothing follows them.
  unsigned char flags[compaction_chunk + block];
  classify<drop_blanked>(bytes, n, flags);
  std::memset(flags + n, 0, block);
  std::size_t k = 0, i = 0;
  word keep = 0;
  for (; i + block <= n; i += block) {
    keep = kept_mask<drop_blanked, markup>(flags + i, state);
    k = gather_block(bytes + i, keep, kept, k);
  }
  last_kept = keep >> 63;
  if (i < n) {
    // The last bytes, copied so that the block reads nothing past the content.
    const std::size_t count = n - i;
    unsigned char tail[block];
    std::memset(tail, 0, block);
    std::memcpy(tail, bytes + i, count);
    keep = kept_mask<drop_blanked, markup>(flags + i, state) & ((word(1) << count) - 1);
    k = gather_block(tail, keep, kept, k);
    last_kept = keep >> (count - 1) & 1;
  }
  return k;
}

}  // namespace

std::size_t compact(const unsigned char* bytes, std::size_t n, unsigned char* kept,
                    compaction_state& state, bool drop_blanked, bool markup, bool& last_kept) {
  if (markup)
    return drop_blanked ? gather<true, true>(bytes, n, kept, state, last_kept)
                        : gather<false, true>(bytes, n, kept, state, last_kept);
  return gather<true, false>(bytes, n, kept, state, last_kept);
}

void compact_resource(resource_in_hand& r) {
  const bool markup = is_markup(r.current_path);
  if (!markup && !r.metadata_removed) return;
  compaction_state state;
  // A piece at a time, written where the kept bytes so far end. compact may
  // write a few bytes past what it keeps: while those could reach the piece
  // being read, the piece goes through a buffer of its own first.
  unsigned char kept[compaction_chunk + 8];
  std::size_t length = 0;
  bool last_kept = true;
  for (std::size_t start = 0; start < r.content_length; start += compaction_chunk) {
    const std::size_t n = r.content_length - start < compaction_chunk ? r.content_length - start : compaction_chunk;
    const bool apart = length + n + 8 <= start;
    unsigned char* to = apart ? r.content + length : kept;
    const std::size_t k = compact(r.content + start, n, to, state, r.metadata_removed, markup, last_kept);
    if (!apart) std::memcpy(r.content + length, kept, k);
    length += k;
  }
  r.last_byte_dropped = r.content_length > 0 && !last_kept;
  r.content_length = length;
}
