/*
 * Compares two manifests by URL and words the result in embedded bytes. compare_manifests builds
 * the totals and the sorted rows once; the text report and the growth check then read only that
 * comparison, not the manifests. The growth check decides on the totals, against a limit that
 * parse_growth_limit has read, and uses the rows just to name the largest growers, so it relies on
 * their order. A percent limit is a whole number of hundredths, which lets the decision be made in
 * integers.
 */
#include "helperlib/log_text.h"
#include "pagestow-check/compare.h"

#include <algorithm>
#include <map>

#include "helperlib/wording.h"
#include "pagestow-check/text_table.h"

namespace {

// The sizes are unsigned: a plain after - before would wrap around for a resource that shrank.
std::uintmax_t magnitude(const resource_change& c) { return c.after > c.before ? c.after - c.before : c.before - c.after; }

std::string size_or_dash(std::optional<std::uintmax_t> n) { return n ? std::to_string(*n) : "-"; }

// The high and low halves of a * b, exactly, from four products of halves.
std::pair<std::uint64_t, std::uint64_t> wide_product(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32, b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  const std::uint64_t lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo, lo_hi = a_lo * b_hi, hi_hi = a_hi * b_hi;
  // Three numbers below 2^32 cannot overflow 64 bits. The upper half of this sum is the carry into
  // the high word, and without it some products would come out too small.
  const std::uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFFu) + (lo_hi & 0xFFFFFFFFu);
  // High half first, because std::pair compares its first member before its second; that makes >
  // on two products a comparison of the full 128 bits.
  return {hi_hi + (hi_lo >> 32) + (lo_hi >> 32) + (middle >> 32), (middle << 32) | (lo_lo & 0xFFFFFFFFu)};
}

}  // namespace

comparison compare_manifests(const manifest& base, const manifest& now) {
  comparison out;
  std::map<std::string, const manifest_resource*> before;
  for (const manifest_resource& r : base.resources) {
    // The map points into base.resources, so base must not change while the map is in use. emplace
    // keeps the first resource of a URL.
    before.emplace(r.url, &r);
    out.before.add(r.original_size, r.embedded_size);
  }
  std::map<std::string, bool> seen;
  for (const manifest_resource& r : now.resources) {
    // Added before the test for a repeated URL, so a URL listed twice counts twice in the total
    // but gets one row at most.
    out.after.add(r.original_size, r.embedded_size);
    if (!seen.emplace(r.url, true).second) continue;
    resource_change c;
    c.url = r.url;
    c.content_type = r.content_type;
    c.after = r.embedded_size;
    c.original_after = r.original_size;
    auto found = before.find(r.url);
    if (found == before.end()) {
      c.kind = change_kind::added;
    } else {
      const manifest_resource& b = *found->second;
      c.before = b.embedded_size;
      c.original_before = b.original_size;
      // The hash matters only at equal embedded sizes. A resource whose original size alone
      // differs counts as unchanged.
      if (c.after > c.before)
        c.kind = change_kind::grown;
      else if (c.after < c.before)
        c.kind = change_kind::shrunk;
      else if (b.sha256 != r.sha256)
        c.kind = change_kind::changed;
      else {
        ++out.unchanged;
        continue;
      }
    }
    out.changes.push_back(std::move(c));
  }
  for (const manifest_resource& r : base.resources) {
    // seen holds the URLs of now by this point, so the loop above has to finish first. A renamed
    // resource ends up as one added row and one removed row.
    if (seen.count(r.url)) continue;
    resource_change c;
    c.kind = change_kind::removed;
    c.url = r.url;
    c.content_type = r.content_type;
    c.before = r.embedded_size;
    c.original_before = r.original_size;
    out.changes.push_back(std::move(c));
  }
  // Growth and shrinkage rank alike by size: 100 to 50 comes before 0 to 10. Ties go by URL, so
  // the order does not depend on that of the manifests.
  std::stable_sort(out.changes.begin(), out.changes.end(), [](const resource_change& a, const resource_change& b) {
    if (magnitude(a) != magnitude(b)) return magnitude(a) > magnitude(b);
    return a.url < b.url;
  });
  return out;
}

const char* change_name(change_kind kind) {
  switch (kind) {
    case change_kind::added: return "added";
    case change_kind::removed: return "removed";
    case change_kind::grown: return "grown";
    case change_kind::shrunk: return "shrunk";
    case change_kind::changed: return "changed";
  }
  return "";
}

std::string comparison_report(const comparison& c) {
  std::vector<std::vector<std::string>> table = {
      {"URL", "change", "before", "after", "bytes", "percent", "original before", "original after"}};
  for (const resource_change& r : c.changes) {
    // A dash marks the side on which the resource did not exist, so that it is not read as a size
    // of 0.
    const bool was = r.kind != change_kind::added, is = r.kind != change_kind::removed;
    // A base manifest's URLs reach a terminal: escaped as the log escapes them.
    table.push_back({escaped_controls(r.url), change_name(r.kind), was ? std::to_string(r.before) : "-", is ? std::to_string(r.after) : "-",
                     difference_text(r.before, r.after, false), change_percent(r.before, r.after),
                     was ? size_or_dash(r.original_before) : "-", is ? size_or_dash(r.original_after) : "-"});
  }
  std::string text = c.changes.empty() ? std::string("no resource changed\n") : table_text(table, 2);
  text += "unchanged: " + std::to_string(c.unchanged) + "\n";
  text += "total: " + std::to_string(c.before.embedded) + " -> " + std::to_string(c.after.embedded) + " bytes (" +
          difference_text(c.before.embedded, c.after.embedded, false) + ", " +
          change_percent(c.before.embedded, c.after.embedded) + ")\n";
  return text;
}

bool parse_growth_limit(const std::string& text, growth_limit& out) {
  std::string digits = text;
  // Written even when the text is refused below, so out means something only after true.
  out.percent = !digits.empty() && digits.back() == '%';
  if (out.percent) {
    digits.pop_back();
    // Hundredths of a percent: "2.5" is 250.
    const std::size_t dot = digits.find('.');
    std::string fraction = dot == std::string::npos ? "" : digits.substr(dot + 1);
    if (dot != std::string::npos) digits.erase(dot);
    if (fraction.size() > 2 || fraction.find_first_not_of("0123456789") != std::string::npos) return false;
    // A percent needs a digit before the dot and, if there is a dot, one after it: "%", ".5%" and
    // "1.%" are refused.
    if (digits.empty() || (dot != std::string::npos && fraction.empty())) return false;
    // Padded to two decimals: "2.5" becomes "2" + "5" + "0", which is 250, and "10" becomes 1000.
    digits += fraction + std::string(2 - fraction.size(), '0');
  }
  // The two digits of the hundredths count here too, which leaves a percent 13 before the dot.
  // Fifteen digits always fit std::stoull.
  if (digits.empty() || digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  out.value = std::stoull(digits);
  return true;
}

std::string growth_failure(const comparison& c, const growth_limit& limit, const std::string& base_name) {
  const std::uintmax_t before = c.before.embedded, after = c.after.embedded;
  if (after <= before) return std::string();
  // Cannot wrap, as after is the larger here. From 2000 to 2051 with a limit of 2.5%, 51 * 10000 =
  // 510000 is more than 250 * 2000 = 500000, so it is over; a growth of 50 gives equal products
  // and passes.
  const std::uintmax_t growth = after - before;
  // Exactly: growth / before > value / 10000, as growth * 10000 > value * before.
  const bool over = limit.percent ? before == 0 || wide_product(growth, 10000) > wide_product(limit.value, before)
                                  : growth > limit.value;
  if (!over) return std::string();
  std::string limit_text = plural(limit.value, "byte");
  if (limit.percent) {
    // Hundredths back to the percent as given: 250 is "2.5%".
    const std::uintmax_t hundredths = limit.value % 100;
    limit_text = std::to_string(limit.value / 100);
    // The tens digit is written even when it is 0, and a last 0 is dropped: 5 becomes ".05" and 50
    // becomes ".5".
    if (hundredths) limit_text += "." + std::to_string(hundredths / 10) + (hundredths % 10 ? std::to_string(hundredths % 10) : "");
    limit_text += "%";
  }
  std::string text = "pagestow-check: the resources embed " + std::to_string(after) + " bytes, " +
                     std::to_string(growth) + " more than " + base_name + " (" + change_percent(before, after) +
                     "), over the growth of " + limit_text + "; the largest growers:";
  std::size_t named = 0;
  for (const resource_change& r : c.changes) {
    // The rows are sorted by change in either direction, so those that shrank or went away are
    // passed over and do not use up the five names. Added resources count as growers.
    if (r.after <= r.before) continue;
    text += std::string(named ? "," : "") + " " + escaped_controls(r.url) + " (" + difference_text(r.before, r.after, false) + ")";
    if (++named == 5) break;
  }
  return text + "\n";
}
