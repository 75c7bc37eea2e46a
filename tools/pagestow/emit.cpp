#include "pagestow/emit.h"

#include <cstdint>
#include <cstring>

#include "pagestow/chars.h"
#include "pagestow/command_line.h"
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

// The value list of one resource, every byte of its content; the last value
// keeps its comma when compaction dropped the byte after it.
void write_values(output_stream& out, const resource_in_hand& r) {
  std::size_t until_line_end = 0;  // values left on the current line
  // A block at a time, so that the space reserved stays small.
  constexpr std::size_t block = 4096;
  for (std::size_t start = 0; start < r.content_length; start += block) {
    const std::size_t n = r.content_length - start < block ? r.content_length - start : block;
    // Room for each value with its comma, and a line end before any of them.
    char* p = reserve(out, n * 6);
    char* const begin = p;
    p = put_values(p, r.content + start, n, until_line_end);
    out.used += static_cast<std::size_t>(p - begin);
  }
  // The content's last byte takes no comma; the buffer was not flushed after it.
  if (r.content_length > 0 && !r.last_byte_dropped) out.used--;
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

  write_values(out, r);
  const std::size_t emitted = r.content_length;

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
