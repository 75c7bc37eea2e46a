// Fuzz target: one resource block of the generated source. The input is two
// control bytes, then the content. The block is written into memory, its value
// list is parsed back and held against the content, and the whole block is
// compared with one written by a plain model of the format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pagestow/compaction.h"
#include "pagestow/emit.h"
#include "pagestow/rules.h"
#include "fuzz_reference.h"
#include "generated_text.h"
#include "test_support.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const char* const paths[] = {"a.html", "web/b.XML", "c.xsl", "d.Htm", "e.txt", "f",
                             "dir.html/f", "g.html.bak", "h.shtml", "i.HTML"};
const char* const names[] = {"index.html", "html\\index.html", "a/b\\c.html", "x/", "", "y\\"};
const text texts[] = {text(), text(""), text("page_servlet"), text("GZIP|4")};

bool model_markup(std::string_view path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = path.substr(dot);
  for (const char* m : {".xml", ".xsl", ".htm", ".html"})
    if (reference::equal_ignoring_case(ext, m)) return true;
  return false;
}

// Which content bytes reach the array: NUL bytes are left out under a removed
// comment; in markup every whitespace run keeps only the stretch of one kind
// that opens it (the NUL bytes left out do not end a run).
std::vector<bool> model_written(const std::string& c, bool skip_nul, bool markup) {
  std::vector<bool> w(c.size(), true);
  int run_kind = 0;  // 0 outside a run, 1 line breaks, 2 blanks
  bool cut = false;  // the run has changed kind
  for (std::size_t i = 0; i < c.size(); i++) {
    unsigned char b = c[i];
    if (skip_nul && b == 0) {
      w[i] = false;
      continue;
    }
    if (!markup) continue;
    int kind = reference::line_break(b) ? 1 : reference::blank(b) ? 2 : 0;
    if (kind == 0) {
      run_kind = 0;
      cut = false;
      continue;
    }
    if (run_kind == 0) run_kind = kind;
    if (kind != run_kind) cut = true;
    w[i] = !cut;
  }
  return w;
}

std::string model_url(std::string_view name, bool keep, text root) {
  std::string r;
  if (keep) {
    for (char c : name) r += c == '\\' ? '/' : c;
  } else {
    std::size_t cut = name.find_last_of("/\\");
    r = std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
  }
  return root ? std::string(*root) + "/" + r : r;
}

std::string zero_or(text t) { return t ? std::string(*t) : "0"; }

std::string model_block(std::size_t k, const file_entry& e, const std::string& c,
                        const std::vector<bool>& written, const run_settings& s) {
  const std::string symbol = std::string(s.symbol_prefix) + "file" + std::to_string(k);
  std::string kept;
  for (std::size_t i = 0; i < c.size(); i++)
    if (written[i]) kept += c[i];
  const std::size_t count = kept.size();
  std::string out = "static byte " + symbol + "_content[] = {" + value_list(kept, c.empty() || written.back());
  if (count == 0) out += "\r\n0";
  out += "\r\n};\r\n";
  out += "static class httpfile " + symbol + " = httpfile(\"" +
         model_url(e.name, s.keep_path, s.url_root) + "\"," + zero_or(e.servlet) + ",(" +
         zero_or(e.file_flags) + ")|(" + zero_or(e.servlet_flags) + ")," + symbol + "_content,";
  out += count ? "sizeof(" + symbol + "_content)" : "0";
  out += ");\r\n";
  return out;
}

// Reads the value list back: lines of values after the array head, each begun
// by CR LF, up to the closing "\r\n};\r\n".
struct parsed {
  bool ok = false;
  std::vector<unsigned char> values;
  std::vector<std::size_t> line_lengths;
  bool trailing_comma = false;
  std::string declaration;
};

parsed parse_block(const std::string& text, const std::string& head) {
  parsed p;
  if (text.compare(0, head.size(), head) != 0) return p;
  std::size_t i = head.size();
  const std::size_t close = text.find("\r\n};\r\n", i);
  if (close == std::string::npos) return p;
  std::string list = text.substr(i, close - i);
  p.declaration = text.substr(close + 6);
  // "\r\n0" is the placeholder of an empty array unless the size is passed:
  // then it is the single value 0.
  if (list == "\r\n0" && p.declaration.find("sizeof(") == std::string::npos) {
    p.ok = true;
    return p;
  }
  std::size_t j = 0;
  while (j < list.size()) {
    if (list.compare(j, 2, "\r\n") != 0) return p;
    j += 2;
    std::size_t on_line = 0;
    while (j < list.size() && list[j] != '\r') {
      std::size_t digits = 0;
      unsigned value = 0;
      while (j < list.size() && list[j] >= '0' && list[j] <= '9') {
        value = value * 10 + static_cast<unsigned>(list[j] - '0');
        j++;
        digits++;
      }
      if (digits == 0 || digits > 3 || value > 255) return p;
      if (digits > 1 && list[j - digits] == '0') return p;  // no leading zeros
      p.values.push_back(static_cast<unsigned char>(value));
      on_line++;
      p.trailing_comma = j < list.size() && list[j] == ',';
      if (p.trailing_comma) j++;
      else if (j < list.size()) return p;  // values are separated by commas only
    }
    p.line_lengths.push_back(on_line);
  }
  p.ok = true;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned char a = data[0], b = data[1];
  std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);
  // Long resources: the content repeated up to a length close to one or two
  // full lines of 4000 values.
  if (a & 0x80 && !content.empty()) {
    const std::size_t length = 4000 * (1 + ((b >> 6) & 1)) - 4 + (b & 7);
    const std::string once = content;
    while (content.size() < length) content += once;
    content.resize(length);
  }
  const bool compressed = a & 2;
  // gzip's output holds no blanked comment: the comment went before gzip.
  const bool metadata_removed = (a & 1) && !compressed;
  const std::string_view path = paths[(a >> 2) % (sizeof paths / sizeof *paths)];
  run_settings s;
  s.keep_path = a & 0x40;
  s.symbol_prefix = b & 0x08 ? "ui_" : "";
  if (b & 0x10) s.url_root = std::string_view(b & 0x20 ? "/res" : "");
  file_entry e;
  e.name = names[(b >> 6) % (sizeof names / sizeof *names)];
  e.servlet = texts[(a >> 4) & 3];
  e.file_flags = texts[b & 3];
  e.servlet_flags = texts[(b >> 2) & 1 ? 3 : 0];
  const std::size_t k = size % 1000;

  memory_output memory("memory");
  std::string bytes = content;  // compacted in place
  resource_in_hand r{k, &e, std::string(path), reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                     metadata_removed, false};
  // A compressed resource's bytes are gzip's output: the driver compacts only the others.
  if (!compressed) compact_resource(r);
  emit_resource(memory.out, r, s);
  const std::string block = memory.bytes();

  const bool markup = !compressed && model_markup(path);
  check(is_markup(path) == model_markup(path));
  const std::vector<bool> written = model_written(content, metadata_removed, markup);

  const std::string symbol = std::string(s.symbol_prefix) + "file" + std::to_string(k);
  const parsed p = parse_block(block, "static byte " + symbol + "_content[] = {");
  check(p.ok);
  // Without compaction the values are the content, less its NUL bytes when the
  // metadata comment was removed.
  if (!markup) {
    std::string expected;
    for (char c : content)
      if (!(metadata_removed && c == '\0')) expected += c;
    check(p.values == std::vector<unsigned char>(expected.begin(), expected.end()));
  }
  // Lines of exactly 4000 values, the last one possibly shorter.
  for (std::size_t i = 0; i + 1 < p.line_lengths.size(); i++) check(p.line_lengths[i] == 4000);
  if (!p.line_lengths.empty()) check(p.line_lengths.back() >= 1 && p.line_lengths.back() <= 4000);
  check(p.line_lengths.size() == (p.values.size() + 3999) / 4000);
  // The last value has a comma unless it is the content's last byte.
  if (!p.values.empty()) check(p.trailing_comma == !written.back());
  // The declaration passes the array's size only when it holds values.
  const std::string size_part = p.values.empty() ? "_content,0);\r\n" : "_content,sizeof(" + symbol + "_content));\r\n";
  check(p.declaration.size() >= size_part.size() &&
        p.declaration.compare(p.declaration.size() - size_part.size(), size_part.size(), size_part) == 0);

  check(block == model_block(k, e, content, written, s));
  return 0;
}
