/*
 * Takes a run's rows through the outputs asked for by option: a comparison with a base manifest, a
 * Markdown report, a treemap picture and a growth limit. The option rows fill review_options
 * first, read_base then loads the base, and review gets both. There the rows become a manifest of
 * the present build, which is compared with the base if there is one, and the outputs draw on that
 * manifest or the comparison. A failed output sets the exit status to 1 but does not keep the
 * later ones from running.
 */
#include "pagestow-check/review.h"

#include <cstdio>
#include <map>

#include "helperlib/content_type.h"
#include "helperlib/sha256.h"
#include "helperlib/treemap.h"
#include "pagestow-check/markdown.h"
#include "pagestow-check/warnings.h"

namespace {

// A removed resource has no rectangle in the present build, so it maps to none; picture_of lists
// it apart. There is no default label, so a compiler that warns about unhandled enumerators points
// here when a kind is added.
treemap_mark mark_of(change_kind kind) {
  switch (kind) {
    case change_kind::added: return treemap_mark::added;
    case change_kind::grown: return treemap_mark::grown;
    case change_kind::shrunk: return treemap_mark::shrunk;
    case change_kind::changed: return treemap_mark::changed;
    case change_kind::removed: break;
  }
  return treemap_mark::none;
}

// Without a comparison (c null) the items keep their default mark. The map holds pointers into
// c->changes, which must stay as it is during the call.
treemap_picture picture_of(const manifest& now, const comparison* c) {
  treemap_picture picture;
  std::map<std::string, const resource_change*> changed;
  if (c)
    for (const resource_change& r : c->changes) {
      // The loop over now never meets a removed URL, so its size has to come from the comparison.
      if (r.kind == change_kind::removed)
        picture.removed.push_back({r.url, r.before});
      else
        changed.emplace(r.url, &r);
    }
  for (const manifest_resource& r : now.resources) {
    treemap_item item;
    item.path = r.url;
    item.embedded = r.embedded_size;
    item.original = r.original_size;
    item.content_type = r.content_type;
    auto found = changed.find(r.url);
    if (found != changed.end()) {
      item.mark = mark_of(found->second->kind);
      item.before = found->second->before;
      changed.erase(found);  // a URL there twice is marked once, as it is compared once
    }
    picture.items.push_back(std::move(item));
  }
  return picture;
}

}  // namespace

FILE* plain_lines(const review_options& o) { return o.markdown ? stderr : stdout; }

// The callbacks keep a reference to out, so out must outlive the rows returned. A callback returns
// the empty text to accept a value, else the message.
std::vector<program_option> review_option_rows(review_options& out) {
  return {
      text_option("--compare", "--compare needs the path of a manifest", out.compare, "BASE.json",
                  "report what changed against the manifest of a base build"),
      {"--max-growth", "--max-growth needs a number of bytes or a percent",
       [&out](const std::string& value) {
         // Parsed into a local first, so that a bad value leaves out.max_growth as it was.
         growth_limit limit;
         if (!parse_growth_limit(value, limit))
           return "bad growth '" + value + "' (a number of bytes, or a percent such as 2.5%)";
         out.max_growth = limit;
         return std::string();
       },
       "BYTES|PERCENT%", "exit status 1 when the embedded bytes grew more than that against BASE"},
      {"--format", "--format takes text or markdown",
       [&out](const std::string& value) {
         // Set on every use, so the last --format wins: text after markdown turns Markdown off
         // again.
         out.markdown = value == "markdown";
         return value == "text" || value == "markdown" ? std::string() : std::string("--format takes text or markdown");
       },
       "text|markdown", "the report as text (the default) or as Markdown for a review comment"},
      text_option("--markdown", "--markdown needs a path", out.markdown_file, "FILE",
                  "write the report as Markdown to FILE"),
      text_option("--treemap", "--treemap needs a path", out.treemap, "FILE.svg",
                  "draw every resource as a rectangle of its embedded size"),
  };
}

manifest manifest_of(const std::vector<resource_row>& rows, bool with_digests) {
  manifest m;
  for (const resource_row& row : rows) {
    manifest_resource r;
    r.url = row.url;
    r.original_size = row.original_size;
    r.embedded_size = row.generated->bytes.size();
    // Hashing reads every embedded byte, so it is left out unless the caller asks; sha256 then
    // keeps its default.
    if (with_digests) r.sha256 = sha256_hex(row.generated->bytes);
    r.content_type = content_type_of(row.url);
    m.resources.push_back(std::move(r));
  }
  return m;
}

// No --compare is a success that leaves base untouched, so the caller tells "no base" from
// "unreadable base" by the return value.
bool read_base(const review_options& o, std::optional<manifest>& base) {
  if (o.compare.empty()) return true;
  manifest m;
  const std::string error = read_manifest(o.compare, m);
  if (!error.empty()) {
    std::fprintf(plain_lines(o), "pagestow-check: %s\n", error.c_str());
    return false;
  }
  // Reached only after a full read; on failure base is never half filled.
  base = std::move(m);
  return true;
}

int review(const review_options& o, bool report, const std::vector<resource_row>& rows,
           const std::vector<hazard>& hazards, const std::vector<manifest_warning>& listed,
           const std::optional<manifest>& base, text_writer write) {
  // A text report without a base has nothing to print here, so report alone does not count as
  // work.
  const bool prints = report && (o.markdown || base);
  // Leaves before any manifest is made when no output is asked for. The growth limit counts as
  // work only with a base to measure against.
  if (!prints && o.markdown_file.empty() && o.treemap.empty() && !(base && o.max_growth)) return 0;
  // Only a comparison looks at the bytes' digests.
  const manifest now = manifest_of(rows, base.has_value());
  // Set exactly when base is, so later steps test c alone.
  std::optional<comparison> c;
  if (base) c = compare_manifests(*base, now);
  const bool wants_markdown = (report && o.markdown) || !o.markdown_file.empty();
  // Stays empty without a base; warnings_markdown then gets a null pointer in place of the news.
  std::optional<warning_news> news;
  if (base) {
    // A base of an earlier format holds no warnings: each counts as new.
    news = warning_news{new_warnings(listed, base->warnings.value_or(std::vector<manifest_warning>())), o.compare,
                        base->warnings.has_value()};
  }
  // Built once for both standard output and the file, so the two hold the same text.
  const std::string markdown = !wants_markdown ? std::string()
                               : (c ? comparison_markdown(*c) : sizes_markdown(now)) +
                                     warnings_markdown(hazards, news ? &*news : nullptr);
  if (report && o.markdown) std::fputs(markdown.c_str(), stdout);
  if (report && !o.markdown && c) std::fputs(comparison_report(*c).c_str(), stdout);

  int status = 0;
  // The file is written even when report is false. Empty text means success, also when no file was
  // asked for.
  const std::string not_written = o.markdown_file.empty() ? std::string() : write(o.markdown_file, markdown);
  if (!not_written.empty()) {
    std::fprintf(plain_lines(o), "pagestow-check: cannot write the Markdown report %s\n", not_written.c_str());
    status = 1;
  }
  if (!o.treemap.empty()) {
    // The XML declaration must be the very first thing in the file, so it goes in front of the
    // drawing.
    const std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + treemap_svg(picture_of(now, c ? &*c : nullptr));
    const std::string picture_not_written = write(o.treemap, svg);
    if (!picture_not_written.empty()) {
      std::fprintf(plain_lines(o), "pagestow-check: cannot write the picture %s\n", picture_not_written.c_str());
      status = 1;
    }
  }
  if (c && o.max_growth) {
    const std::string over = growth_failure(*c, *o.max_growth, o.compare);
    if (!over.empty()) {
      std::fputs(over.c_str(), plain_lines(o));
      status = 1;
    }
  }
  return status;
}
