// A manifest read back: the resources of an earlier build, by URL, with their
// sizes and the SHA-256 of their bytes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The format number the manifest carries. Format 3 added the warnings; format
// 2 (without them) and format 1 (without the field) are read as well.
constexpr int manifest_format = 3;
constexpr int first_format_with_warnings = 3;

struct manifest_resource {
  std::string url;
  std::optional<std::uintmax_t> original_size;  // none when the file could not be read
  std::uintmax_t embedded_size = 0;
  std::string sha256;        // of the embedded bytes, in lowercase hex
  std::string content_type;  // empty when the manifest has none
};

// A warning or note of the run, as the text report names it.
struct manifest_warning {
  std::string kind;
  std::string file;
  int line = 0;  // 0: about the file as a whole
  int column = 0;
  std::string message;
  std::string resource;  // the URL of the resource whose file it is, or of the first that reads it
};

struct manifest {
  int format = manifest_format;
  std::vector<manifest_resource> resources;
  // None in a manifest of a format before the warnings.
  std::optional<std::vector<manifest_warning>> warnings;
};

// Parses text, the manifest file name: the empty text, or a message that names
// the file and what is wrong (where the JSON does not parse, or which value
// does not belong in a manifest).
std::string parse_manifest(std::string_view text, const std::string& name, manifest& out);

// Reads the manifest file at path like parse_manifest; a file too large for
// a manifest is refused before it is read whole.
std::string read_manifest(const std::string& path, manifest& out);
