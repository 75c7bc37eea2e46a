// What a run put into the firmware: one row per resource, the size report, the
// budget and the manifest.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helperlib/generated_reader.h"
#include "helperlib/sizes.h"
#include "pagestow-check/manifest.h"

struct resource_row {
  std::string url;                  // as the declaration registers it
  std::string name;                 // the file argument's name
  const generated_resource* generated = nullptr;
  std::optional<std::uintmax_t> original_size;  // the file's bytes; none when it cannot be read
  bool gzip = false;                // the flags hold GZIP: the bytes are gzip data
  std::vector<std::string> includes;  // the include files its directives name, once each
};

size_totals totals_of(const std::vector<resource_row>& rows);

// The table of every resource (URL, name, servlet, flags, original and embedded
// size, the embedded bytes as a share of the original) and a totals row; in
// file-table order, or the largest embedded first.
std::string size_report(const std::vector<resource_row>& rows, bool by_size);

// The empty text when the embedded total is within budget, else the message
// that names the total, the budget and the largest resources.
std::string budget_failure(const std::vector<resource_row>& rows, std::uintmax_t budget);

// The manifest as JSON text: every resource in file-table order, the warnings
// in the order of the report, then the totals.
std::string manifest_json(const std::vector<resource_row>& rows, const std::vector<manifest_warning>& warnings);
