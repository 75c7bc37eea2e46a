// What a build did to the flash against a base build: per resource by URL,
// added, removed, grown, shrunk or changed at the same size, and the totals.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helperlib/sizes.h"
#include "pagestow-check/manifest.h"

enum class change_kind { added, removed, grown, shrunk, changed };

struct resource_change {
  change_kind kind = change_kind::changed;
  std::string url;
  std::string content_type;
  std::uintmax_t before = 0;  // embedded bytes; 0 for an added resource
  std::uintmax_t after = 0;   // 0 for a removed one
  std::optional<std::uintmax_t> original_before, original_after;
};

struct comparison {
  std::vector<resource_change> changes;  // the largest change in bytes first
  std::size_t unchanged = 0;
  size_totals before, after;
};

// The changes from base to now. A URL that now is there twice is compared
// once, its first resource; the base's URLs are each there once.
comparison compare_manifests(const manifest& base, const manifest& now);

const char* change_name(change_kind kind);

// The text report: one row per change, the unchanged ones counted, the totals
// before -> after.
std::string comparison_report(const comparison& c);

// A limit on the growth of the embedded total: bytes, or hundredths of a
// percent of the base's total.
struct growth_limit {
  bool percent = false;
  std::uintmax_t value = 0;
};

// Reads "4096" or "2.5%" (up to two decimals); false when text is neither.
bool parse_growth_limit(const std::string& text, growth_limit& out);

// The empty text when the embedded total grew by no more than the limit, else
// the message that names the growth, the limit and the largest growers.
std::string growth_failure(const comparison& c, const growth_limit& limit, const std::string& base_name);
