#include "helperlib/directive_hazards.h"

#include "helperlib/file_bytes.h"
#include "helperlib/hazard_scan.h"
#include "helperlib/invocation.h"
#include "helperlib/wording.h"
#include "pagestow/section.h"

namespace {

// The start of the UTF-8 character of two to four bytes that ends at i, or i
// itself when the bytes before i do not lead up to it.
std::size_t utf8_start(std::string_view bytes, std::size_t i) {
  for (std::size_t length = 2; length <= 4 && length <= i + 1; ++length) {
    std::size_t start = i + 1 - length;
    unsigned char lead = byte_at(bytes, start);
    bool continuation = true;
    for (std::size_t k = start + 1; k < i; ++k) continuation = continuation && (byte_at(bytes, k) & 0xC0) == 0x80;
    if (!continuation) return i;
    std::size_t expected = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (expected == length) return start;
    if (expected != 0) return i;
  }
  return i;
}

// Reads an include file as the expanding read does (CR LF as LF, 0x1A ends
// it); false for what the read cannot take: not a regular file, or more than
// it holds.
bool read_include(const std::string& path, std::string& text) {
  // CR LF pairs shrink the text: the file itself may be twice as long.
  bool cut = false;
  if (!read_regular_file(path, text, 2 * largest_file_read, &cut).empty() || cut) return false;
  std::size_t end = text.find('\x1A');
  if (end != std::string::npos) text.resize(end);
  std::size_t to = 0;
  for (std::size_t from = 0; from < text.size(); ++from)
    if (!(text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n')) text[to++] = text[from];
  text.resize(to);
  return text.size() <= largest_file_read;
}

// Whether the include text holds a comment that the section names.
bool has_section(const std::string& text, const std::string& section) {
  bool found = false;
  scan_section_comments(
      reinterpret_cast<const unsigned char*>(text.data()), text.size(),
      [&section](std::string_view name) { return section_name_matches(name, section); },
      [&found](std::size_t, std::size_t) { found = true; });
  return found;
}

}  // namespace

const std::optional<std::string>& include_text(include_cache& cache, const std::string& path) {
  auto it = cache.texts.find(path);
  if (it == cache.texts.end()) {
    std::string text;
    it = cache.texts.emplace(path, read_include(path, text) ? std::optional<std::string>(text) : std::nullopt).first;
  }
  return it->second;
}

namespace {

// What is wrong with a directive, in the order the scans look: a character
// that starts one by chance, one never closed, one that runs on (its ')'
// forgotten); a sound one may still name a section that is missing.
enum class directive_fault { accidental, unclosed, runaway, none };

directive_fault fault_of(std::string_view bytes, const directive_span& d) {
  if (byte_at(bytes, d.start) == 0x80 && utf8_start(bytes, d.start) != d.start) return directive_fault::accidental;
  if (!d.closed) return directive_fault::unclosed;
  if (bytes.substr(d.start, d.end - d.start).find_first_of("\r\n<") != std::string_view::npos)
    return directive_fault::runaway;
  return directive_fault::none;
}

// How much of the page the directive takes.
std::string extent(const locator& where, const directive_span& d) {
  const std::string length = plural(d.end - d.start, "byte");
  return d.closed ? "it takes the " + length + " up to the ')' at " + where.place(d.end - 1)
                  : "it is never closed, so the rest of the file (" + length + ") is dropped";
}

}  // namespace

void scan_accidental_directives(const scanned_file& in, site_scan&, std::vector<hazard>& out) {
  for (const directive_span& d : in.directives) {
    if (fault_of(in.bytes, d) != directive_fault::accidental) continue;
    std::size_t character = utf8_start(in.bytes, d.start);
    out.push_back(in.where->at(in.file, character,
                               "the character \"" + std::string(in.bytes.substr(character, d.start + 1 - character)) +
                                   "(\" starts an include directive: its last byte, 0x80, reads as a euro sign; " +
                                   extent(*in.where, d)));
  }
}

void scan_unclosed_directives(const scanned_file& in, site_scan&, std::vector<hazard>& out) {
  for (const directive_span& d : in.directives)
    if (fault_of(in.bytes, d) == directive_fault::unclosed)
      out.push_back(in.where->at(in.file, d.start,
                                 "include directive without its ')': " + extent(*in.where, d)));
}

void scan_runaway_directives(const scanned_file& in, site_scan&, std::vector<hazard>& out) {
  for (const directive_span& d : in.directives) {
    if (fault_of(in.bytes, d) != directive_fault::runaway) continue;
    std::string_view inside = in.bytes.substr(d.start, d.end - d.start);
    out.push_back(in.where->at(in.file, d.start,
                               std::string("include directive ") +
                                   (inside[inside.find_first_of("\r\n<")] == '<' ? "holding '<'"
                                                                                  : "running over a line break") +
                                   ", as when its ')' is forgotten: " + extent(*in.where, d)));
  }
}

void scan_missing_sections(const scanned_file& in, site_scan& site, std::vector<hazard>& out) {
  include_cache& cache = site.cache;
  for (const directive_span& d : in.directives) {
    if (fault_of(in.bytes, d) != directive_fault::none) continue;
    const std::string path = include_path(site.input_dir, d.file);
    const std::optional<std::string>& text = include_text(cache, path);
    // An include file that cannot be opened fails the run itself.
    if (!text) continue;
    auto known = cache.sections.find({path, d.section});
    if (known == cache.sections.end())
      known = cache.sections.emplace(std::make_pair(path, d.section), has_section(*text, d.section)).first;
    if (!known->second)
      out.push_back(in.where->at(in.file, d.start,
                                 "the section \"" + d.section + "\" is not in " + d.file +
                                     ": the include directive expands to nothing"));
  }
}

std::string section_bodies(std::string_view bytes, const std::vector<std::string>& sections) {
  std::string out(bytes.size(), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (is_line_break(byte_at(bytes, i))) out[i] = bytes[i];
  scan_section_comments(
      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
      [&sections](std::string_view name) {
        for (const std::string& section : sections)
          if (section_name_matches(name, section)) return true;
        return false;
      },
      [&](std::size_t from, std::size_t to) { out.replace(from, to - from, bytes.substr(from, to - from)); });
  return out;
}
