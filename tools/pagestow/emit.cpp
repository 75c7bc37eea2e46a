#include "pagestow/emit.h"

#include <cstdint>
#include <cstring>

#include "pagestow/chars.h"
#include "pagestow/command_line.h"
#include "pagestow/failure.h"
#include "pagestow/run_state.h"

namespace {

// The decimal text of every byte value followed by its comma, padded to four
// bytes so that one fixed-size copy writes any of them, in the low 32 bits of
// its entry (copied there, so in the machine's byte order), and its length
// above them: one load gives both.
struct value_table {
  std::uint64_t entry[256];
  value_table() {
    for (int b = 0; b < 256; b++) {
      char s[4] = {0, 0, 0, 0};
      int n = 0;
      if (b >= 100) s[n++] = static_cast<char>('0' + b / 100);
      if (b >= 10) s[n++] = static_cast<char>('0' + b / 10 % 10);
      s[n++] = static_cast<char>('0' + b % 10);
      s[n++] = ',';
      std::uint32_t text;
      std::memcpy(&text, s, 4);
      entry[b] = std::uint64_t(n) << 32 | text;
    }
  }
};

const value_table values;

// Writes the value of byte b at p; returns the end of it.
inline char* put_value(char* p, unsigned char b) {
  const std::uint64_t e = values.entry[b];
  const std::uint32_t text = static_cast<std::uint32_t>(e);
  std::memcpy(p, &text, 4);
  return p + (e >> 32);
}

constexpr std::size_t values_per_line = 4000;

bool contains_cpp(std::string_view output_path) {
  return output_path.find(".cpp") != std::string_view::npos;
}

// An absent text is written as "0", a present one verbatim.
std::string_view or_zero(text t) { return t ? *t : std::string_view("0"); }

[[noreturn]] void write_error(const output_stream& out) {
  print("outfile %.*s write error, exit", static_cast<int>(out.path.size()), out.path.data());
  fatal_exit();
}

// Makes room for at least n bytes in the buffer.
inline char* reserve(output_stream& out, std::size_t n) {
  if (output_buffer_size - out.used < n) {
    if (out.used && std::fwrite(out.buffer.get(), 1, out.used, out.file) != out.used)
      write_error(out);
    out.used = 0;
  }
  return out.buffer.get() + out.used;
}

// The values of bytes that are all written, continuing the count of values on
// the current line.
inline char* put_values(char* p, const unsigned char* bytes, std::size_t n,
                        std::size_t& until_line_end) {
  std::size_t i = 0;
  while (i < n) {
    if (until_line_end == 0) {
      p[0] = '\r';
      p[1] = '\n';
      p += 2;
      until_line_end = values_per_line;
    }
    // The values up to the end of the line, without a test between them.
    std::size_t run = n - i < until_line_end ? n - i : until_line_end;
    until_line_end -= run;
    const std::size_t end = i + run;
    for (; i + 8 <= end; i += 8) {
#pragma GCC unroll 8
      for (std::size_t j = 0; j < 8; j++) p = put_value(p, bytes[i + j]);
    }
    for (; i < end; i++) p = put_value(p, bytes[i]);
  }
  return p;
}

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
template <bool skip_nul>
void classify(const unsigned char* bytes, std::size_t n, unsigned char* flags) {
  for (std::size_t i = 0; i < n; i++) {
    const unsigned char c = bytes[i];
    const unsigned char line_break = (c == '\r') | (c == '\n');
    const unsigned char from_9_to_13 = static_cast<unsigned char>(c - 9) < 5;
    const unsigned char blank = (c == ' ') | (from_9_to_13 & !line_break);
    const unsigned char nul = skip_nul && c == 0;
    flags[i] = static_cast<unsigned char>(line_break << line_break_bit | blank << blank_bit |
                                          nul << nul_bit);
  }
}

// The masks of the kinds of byte in a block, from its 64 flag bytes.
struct block_kinds {
  word line_breaks = 0, blanks = 0, nuls = 0;
};

template <bool skip_nul>
inline block_kinds kinds_of(const unsigned char* flags) {
  constexpr word ones = 0x0101010101010101u;
  // The multiplication moves bit 0 of byte j to bit 56 + j, nothing else there.
  constexpr word gather_bits = 0x0102040810204080u;
  block_kinds k;
  for (std::size_t i = 0; i < block; i += 8) {
    const word w = load_word(flags + i);
    k.line_breaks |= ((w >> line_break_bit & ones) * gather_bits) >> 56 << i;
    k.blanks |= ((w >> blank_bit & ones) * gather_bits) >> 56 << i;
    if (skip_nul) k.nuls |= ((w >> nul_bit & ones) * gather_bits) >> 56 << i;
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

struct run_state {
  word line_break_seen = 0;
  word blank_seen = 0;
};

// The mask of the kept bytes of a block from its flags.
template <bool skip_nul, bool markup>
inline word kept_mask(const unsigned char* flags, run_state& state) {
  const block_kinds k = kinds_of<skip_nul>(flags);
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

// Gathers the kept bytes of n bytes, at most chunk, into kept; returns their
// number and sets last_kept to whether the last of the n bytes is kept.
constexpr std::size_t chunk = 4096;
template <bool skip_nul, bool markup>
std::size_t gather(const unsigned char* bytes, std::size_t n, unsigned char* kept,
                   run_state& state, bool& last_kept) {
  // Flags past the n bytes are 0, bytes that end a run; what they leave in the
  // state does not matter, as nothing follows them.
  unsigned char flags[chunk + block];
  classify<skip_nul>(bytes, n, flags);
  std::memset(flags + n, 0, block);
  std::size_t k = 0, i = 0;
  word keep = 0;
  for (; i + block <= n; i += block) {
    keep = kept_mask<skip_nul, markup>(flags + i, state);
    k = gather_block(bytes + i, keep, kept, k);
  }
  last_kept = keep >> 63;
  if (i < n) {
    // The last bytes, copied so that the block reads nothing past the content.
    const std::size_t count = n - i;
    unsigned char tail[block];
    std::memset(tail, 0, block);
    std::memcpy(tail, bytes + i, count);
    keep = kept_mask<skip_nul, markup>(flags + i, state) & ((word(1) << count) - 1);
    k = gather_block(tail, keep, kept, k);
    last_kept = keep >> (count - 1) & 1;
  }
  return k;
}

// The value list of one resource; returns the number of values written.
// Content whose bytes are not all written is first cut down a block at a time.
std::size_t write_values(output_stream& out, const unsigned char* content, std::size_t length,
                         bool skip_nul, bool markup) {
  std::size_t emitted = 0;
  run_state state;
  bool last_written = false;
  std::size_t until_line_end = 0;  // values left on the current line
  unsigned char kept[chunk + 8];
  for (std::size_t start = 0; start < length; start += chunk) {
    const std::size_t end = start + chunk < length ? start + chunk : length;
    const unsigned char* bytes = content + start;
    std::size_t n = end - start;
    bool last_kept = true;
    if (markup) {
      n = skip_nul ? gather<true, true>(bytes, n, kept, state, last_kept)
                   : gather<false, true>(bytes, n, kept, state, last_kept);
      bytes = kept;
    } else if (skip_nul) {
      n = gather<true, false>(bytes, n, kept, state, last_kept);
      bytes = kept;
    }
    if (end == length) last_written = last_kept;
    // Room for each value with its comma, and a line end before any of them.
    char* p = reserve(out, n * 6);
    char* const begin = p;
    p = put_values(p, bytes, n, until_line_end);
    out.used += static_cast<std::size_t>(p - begin);
    emitted += n;
  }
  // The content's last byte takes no comma; the buffer was not flushed after it.
  if (last_written) out.used--;
  return emitted;
}

}  // namespace

void open_stream(output_stream& out, std::FILE* file, std::string_view path) {
  out.file = file;
  out.path = path;
  if (!out.buffer) out.buffer.reset(new char[output_buffer_size]);
  out.used = 0;
}

void put(output_stream& out, std::string_view bytes) {
  if (bytes.size() > output_buffer_size) {
    reserve(out, output_buffer_size);
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) write_error(out);
    return;
  }
  char* p = reserve(out, bytes.size());
  std::memcpy(p, bytes.data(), bytes.size());
  out.used += bytes.size();
}

void flush_output(output_stream& out) {
  if (out.used && std::fwrite(out.buffer.get(), 1, out.used, out.file) != out.used)
    write_error(out);
  out.used = 0;
  if (std::fflush(out.file) != 0) write_error(out);
}

void close_stream(output_stream& out) {
  flush_output(out);
  std::FILE* f = out.file;
  out.file = nullptr;
  if (std::fclose(f) != 0) write_error(out);
}

void write_header(output_stream& out, std::string_view output_path, text include_header) {
  if (!contains_cpp(output_path)) return;
  std::string s = "#include <platform.h>\r\n#include \"";
  s += include_header ? *include_header : std::string_view("common/interface/httpfile.h");
  s += "\"\r\nNAMESPACE_BEGIN\r\n";
  put(out, s);
}

void write_footer(output_stream& out, std::string_view output_path) {
  if (contains_cpp(output_path)) put(out, "NAMESPACE_END\r\n");
}

bool is_markup(std::string_view current_path) {
  std::size_t dot = current_path.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = current_path.substr(dot);
  for (std::string_view m : {".xml", ".xsl", ".htm", ".html"}) {
    if (ext.size() != m.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < m.size() && same; i++)
      same = to_lower(static_cast<unsigned char>(ext[i])) == static_cast<unsigned char>(m[i]);
    if (same) return true;
  }
  return false;
}

std::string resource_name(std::string_view name, bool keep_path) {
  if (keep_path) {
    std::string s(name);
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  }
  std::size_t cut = name.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

std::string resource_url(std::string_view name, const run_settings& s) {
  std::string r = resource_name(name, s.keep_path);
  if (!s.url_root) return r;
  return std::string(*s.url_root) + "/" + r;
}

void emit_resource(output_stream& out, std::size_t k, const file_entry& entry,
                   const unsigned char* content, std::size_t content_length,
                   bool metadata_removed, bool content_compressed,
                   std::string_view current_path, const run_settings& s) {
  const std::string index = std::to_string(k);
  std::string head = "static byte ";
  head += s.symbol_prefix;
  head += "file" + index + "_content[] = {";
  put(out, head);

  bool markup = !content_compressed && is_markup(current_path);
  std::size_t emitted = write_values(out, content, content_length, metadata_removed, markup);

  std::string symbol = std::string(s.symbol_prefix) + "file" + index;
  std::string tail = emitted == 0 ? "\r\n0\r\n};\r\n" : "\r\n};\r\n";
  tail += "static class httpfile " + symbol + " = httpfile(\"" + resource_url(entry.name, s) + "\",";
  tail += or_zero(entry.servlet);
  tail += ",(";
  tail += or_zero(entry.file_flags);
  tail += ")|(";
  tail += or_zero(entry.servlet_flags);
  tail += ")," + symbol + "_content,";
  tail += emitted == 0 ? "0" : "sizeof(" + symbol + "_content)";
  tail += ");\r\n";
  put(out, tail);
}
