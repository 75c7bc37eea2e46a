/*
 * Turns a run's resource rows into three texts: an aligned size table, a message for a broken
 * budget and a JSON manifest. The three get their sums from totals_of, so they agree on what the
 * run embeds. The table and the budget message also share ordered, which sorts pointers and leaves
 * the caller's rows as they are. The generated pointer of a row is followed without a check, so it
 * must be set and its resource must outlive the call.
 */
#include "pagestow-check/report.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "helperlib/content_type.h"
#include "helperlib/sha256.h"
#include "pagestow-check/manifest.h"
#include "pagestow-check/text_table.h"

namespace {

// The rows in file-table order, or the largest embedded first (ties in order).
std::vector<const resource_row*> ordered(const std::vector<resource_row>& rows, bool by_size) {
  // These point into rows, so the result holds only while that vector lives and is not changed.
  std::vector<const resource_row*> order;
  for (const resource_row& r : rows) order.push_back(&r);
  if (by_size)
    std::stable_sort(order.begin(), order.end(), [](const resource_row* a, const resource_row* b) {
      return a->generated->bytes.size() > b->generated->bytes.size();
    });
  return order;
}

}  // namespace

size_totals totals_of(const std::vector<resource_row>& rows) {
  size_totals t;
  for (const resource_row& r : rows) {
    // A row without an original size still counts its embedded bytes; it adds nothing to the
    // original total.
    t.add(r.original_size, r.generated->bytes.size());
  }
  return t;
}

std::string size_report(const std::vector<resource_row>& rows, bool by_size) {
  std::vector<std::vector<std::string>> table = {{"URL", "name", "servlet", "flags", "original", "embedded", "share"}};
  for (const resource_row* r : ordered(rows, by_size)) {
    std::uintmax_t embedded = r->generated->bytes.size();
    table.push_back({r->url, r->name, r->generated->servlet, r->generated->flags,
                     r->original_size ? std::to_string(*r->original_size) : "?", std::to_string(embedded),
                     share_text(embedded, r->original_size)});
  }
  const size_totals t = totals_of(rows);
  table.push_back({"total", "", "", "",
                   std::to_string(t.original), std::to_string(t.embedded), share_text(t.embedded, t.original)});
  // Texts to the left, numbers to the right.
  std::string text = table_text(table, 4);
  // The comparison decides which way to subtract, so the number printed is never below zero: 4400
  // original and 1500 embedded bytes give "saved: 2900".
  if (t.original >= t.embedded)
    text += "saved: " + std::to_string(t.original - t.embedded) + " bytes\n";
  else
    text += "saved: none; the embedded bytes are " + std::to_string(t.embedded - t.original) + " more than the files\n";
  return text;
}

std::string budget_failure(const std::vector<resource_row>& rows, std::uintmax_t budget) {
  const size_totals t = totals_of(rows);
  // A total equal to the budget still passes; at 1500 bytes, a budget of 1499 is the first to
  // fail, by 1.
  if (t.embedded <= budget) return std::string();
  std::string text = "pagestow-check: the resources embed " + std::to_string(t.embedded) + " bytes, over the budget of " +
                     std::to_string(budget) + " bytes by " + std::to_string(t.embedded - budget) + "; the largest:";
  std::vector<const resource_row*> order = ordered(rows, true);
  // Names at most five resources; k also leaves out the comma before the first.
  for (std::size_t k = 0; k < order.size() && k < 5; ++k)
    text += std::string(k ? "," : "") + " " + order[k]->url + " (" + std::to_string(order[k]->generated->bytes.size()) + ")";
  return text + "\n";
}

std::string manifest_json(const std::vector<resource_row>& rows, const std::vector<manifest_warning>& warnings) {
  using json = nlohmann::ordered_json;
  // An explicit array, so that a run without resources gives [] and not null.
  json resources = json::array();
  for (const resource_row& r : rows) {
    // Taken over the embedded bytes, gzip data included, not over the file they came from.
    const std::string digest = sha256_hex(r.generated->bytes);
    json item;
    item["url"] = r.url;
    item["name"] = r.name;
    item["servlet"] = r.generated->servlet;
    item["flags"] = r.generated->flags;
    // Null keeps an unreadable file apart from an empty one, whose size is 0.
    item["original_size"] = r.original_size ? json(*r.original_size) : json(nullptr);
    item["embedded_size"] = r.generated->bytes.size();
    item["gzip"] = r.gzip;
    item["content_type"] = content_type_of(r.url);
    item["includes"] = r.includes;
    item["sha256"] = digest;
    // The quotes belong to the value, since HTTP writes an entity tag as a quoted string.
    item["etag"] = "\"" + digest + "\"";
    resources.push_back(std::move(item));
  }
  const size_totals t = totals_of(rows);
  // ordered_json keeps keys as inserted, so the order of these statements is the order in the
  // file.
  json manifest;
  manifest["format"] = manifest_format;
  manifest["resources"] = std::move(resources);
  json listed = json::array();
  for (const manifest_warning& w : warnings)
    listed.push_back({{"kind", w.kind}, {"file", w.file}, {"line", w.line}, {"column", w.column},
                      {"message", w.message}, {"resource", w.resource}});
  manifest["warnings"] = std::move(listed);
  manifest["totals"] = {{"resources", rows.size()},
                        {"original_size", t.original},
                        {"embedded_size", t.embedded},
                        {"saved", t.saved()}};
  // Bytes that are not UTF-8 (a name in another encoding) are replaced rather than refused.
  return manifest.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
