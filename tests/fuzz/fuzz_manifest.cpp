// Fuzz target: a base manifest from anywhere. The bytes are read as a manifest;
// when they are accepted, the manifest compared with itself changes nothing,
// and compared with an empty one every resource is added, the totals being the
// sums of the rows; its Markdown keeps every row on one line and its picture
// holds no byte that XML forbids; its warnings are none new against themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "helperlib/treemap.h"
#include "pagestow-check/compare.h"
#include "pagestow-check/markdown.h"
#include "pagestow-check/warnings.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// No control byte but tab and the line ends, and only whole UTF-8 sequences.
bool xml_safe(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
      ++i;
      continue;
    }
    const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  manifest m;
  if (!parse_manifest(text, "base.json", m).empty()) return 0;

  const comparison same = compare_manifests(m, m);
  check(same.changes.empty() && same.unchanged == m.resources.size());
  const comparison fresh = compare_manifests(manifest(), m);
  std::uintmax_t rows = 0;
  for (const resource_change& r : fresh.changes) {
    check(r.kind == change_kind::added);
    rows += r.after;
  }
  check(rows == fresh.after.embedded && fresh.before.embedded == 0);

  const std::string markdown = comparison_markdown(fresh);
  std::size_t table_rows = 0;
  for (std::size_t at = markdown.find("\n| "); at != std::string::npos; at = markdown.find("\n| ", at + 1)) ++table_rows;
  // The header, its rule and one row per change shown: a line end in a URL would add rows.
  check(table_rows == (fresh.changes.empty() ? 0 : 2 + std::min(fresh.changes.size(), markdown_rows)));

  treemap_picture picture;
  for (const manifest_resource& r : m.resources)
    picture.items.push_back({r.url, r.embedded_size, r.original_size, r.content_type, treemap_mark::none, 0});
  for (const resource_change& r : fresh.changes) picture.removed.push_back({r.url, r.after});
  check(xml_safe(treemap_svg(picture)));

  // The warnings of a manifest are none of them new against themselves.
  if (m.warnings)
    for (bool is_new : new_warnings(*m.warnings, *m.warnings)) check(!is_new);
  return 0;
}
