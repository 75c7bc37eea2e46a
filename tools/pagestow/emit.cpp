#include "pagestow/emit.h"

#include <cstdint>
#include <cstring>

#include "pagestow/chars.h"
#include "pagestow/command_line.h"
#include "pagestow/compaction.h"
#include "pagestow/rules.h"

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

// An absent text is written as "0", a present one verbatim.
std::string_view or_zero(text t) { return t ? *t : std::string_view("0"); }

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

// The value list of one resource; returns the number of values written.
// Content whose bytes are not all written is first cut down a block at a time.
std::size_t write_values(output_stream& out, const unsigned char* content, std::size_t length,
                         bool skip_nul, bool markup) {
  std::size_t emitted = 0;
  compaction_state state;
  bool last_written = false;
  std::size_t until_line_end = 0;  // values left on the current line
  unsigned char kept[compaction_chunk + 8];
  for (std::size_t start = 0; start < length; start += compaction_chunk) {
    const std::size_t end = start + compaction_chunk < length ? start + compaction_chunk : length;
    const unsigned char* bytes = content + start;
    std::size_t n = end - start;
    bool last_kept = true;
    if (markup || skip_nul) {
      n = compact(bytes, n, kept, state, skip_nul, markup, last_kept);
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

void write_header(output_stream& out, std::string_view output_path, text include_header) {
  if (!is_framed(output_path)) return;
  std::string s = "#include <platform.h>\r\n#include \"";
  s += include_header ? *include_header : std::string_view("common/interface/httpfile.h");
  s += "\"\r\nNAMESPACE_BEGIN\r\n";
  put(out, s);
}

void write_footer(output_stream& out, std::string_view output_path) {
  if (is_framed(output_path)) put(out, "NAMESPACE_END\r\n");
}

void emit_resource(output_stream& out, const resource_in_hand& r, const run_settings& s) {
  const file_entry& entry = *r.entry;
  const std::string index = std::to_string(r.index);
  std::string head = "static byte ";
  head += s.symbol_prefix;
  head += "file" + index + "_content[] = {";
  put(out, head);

  bool markup = !r.content_compressed && is_markup(r.current_path);
  std::size_t emitted = write_values(out, r.content, r.content_length, r.metadata_removed, markup);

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
