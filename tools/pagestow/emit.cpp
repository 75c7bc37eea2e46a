#include "emit.h"

#include <cstring>

#include "chars.h"
#include "command_line.h"
#include "run_state.h"

namespace {

// The decimal text of every byte value followed by its comma, padded to four
// bytes so that one fixed-size copy writes any of them.
struct value_text {
  char bytes[4];
  unsigned char length;  // with the comma
};

struct value_table {
  value_text v[256];
  value_table() {
    for (int b = 0; b < 256; b++) {
      char s[8];
      int n = 0;
      if (b >= 100) s[n++] = static_cast<char>('0' + b / 100);
      if (b >= 10) s[n++] = static_cast<char>('0' + b / 10 % 10);
      s[n++] = static_cast<char>('0' + b % 10);
      s[n++] = ',';
      std::memset(v[b].bytes, 0, 4);
      std::memcpy(v[b].bytes, s, static_cast<std::size_t>(n));
      v[b].length = static_cast<unsigned char>(n);
    }
  }
};

const value_table values;

// The whitespace kind of every byte value, looked up so that a run of whitespace
// costs no branch.
struct space_kind_table {
  unsigned char line_break[256];
  unsigned char blank[256];
  space_kind_table() {
    for (int c = 0; c < 256; c++) {
      line_break[c] = is_line_break(static_cast<unsigned char>(c));
      blank[c] = is_blank(static_cast<unsigned char>(c));
    }
  }
};

const space_kind_table space_kinds;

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
    for (const std::size_t end = i + run; i < end; i++) {
      const value_text& v = values.v[bytes[i]];
      std::memcpy(p, v.bytes, 4);
      p += v.length;
    }
  }
  return p;
}

// The value list of one resource; returns the number of values written. Content
// whose bytes are not all written is first cut down a block at a time; the
// decision to keep a byte is computed without branches, as whitespace runs end
// unpredictably.
std::size_t write_values(output_stream& out, const unsigned char* content, std::size_t length,
                         bool skip_nul, bool markup) {
  std::size_t emitted = 0;
  unsigned line_break_seen = 0;
  unsigned blank_seen = 0;
  bool last_written = false;
  std::size_t until_line_end = 0;  // values left on the current line
  constexpr std::size_t chunk = 4096;
  unsigned char kept[chunk];
  for (std::size_t start = 0; start < length; start += chunk) {
    const std::size_t end = start + chunk < length ? start + chunk : length;
    const unsigned char* bytes = content + start;
    std::size_t n = end - start;
    if (skip_nul || markup) {
      std::size_t k = 0;
      for (std::size_t i = 0; i < n; i++) {
        const unsigned char c = bytes[i];
        unsigned keep = skip_nul ? c != 0 : 1;  // a left-out NUL leaves the flags as they are
        if (markup) {
          // A line break is dropped after a blank of its run, a blank after a
          // line break; any other byte ends the run and clears both flags.
          const unsigned line_break = space_kinds.line_break[c], blank = space_kinds.blank[c];
          const unsigned dropped = (line_break & blank_seen) | (blank & line_break_seen);
          const unsigned next_line_break = line_break | (blank & line_break_seen);
          const unsigned next_blank = blank | (line_break & blank_seen);
          line_break_seen = keep ? next_line_break : line_break_seen;
          blank_seen = keep ? next_blank : blank_seen;
          keep &= dropped ^ 1;
        }
        kept[k] = c;
        k += keep;
        if (end == length && i == n - 1) last_written = keep;
      }
      bytes = kept;
      n = k;
    } else if (end == length) {
      last_written = true;
    }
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
