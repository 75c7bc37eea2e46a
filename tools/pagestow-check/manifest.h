// A manifest read back: the resources of an earlier build, by URL, with their
// sizes and the SHA-256 of their bytes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The format number the manifest carries. Format 1 is the manifest without the
// field, which this version reads as well.
constexpr int manifest_format = 2;

struct manifest_resource {
  std::string url;
  std::optional<std::uintmax_t> original_size;  // none when the file could not be read
  std::uintmax_t embedded_size = 0;
  std::string sha256;        // of the embedded bytes, in lowercase hex
  std::string content_type;  // empty when the manifest has none
};

struct manifest {
  int format = manifest_format;
  std::vector<manifest_resource> resources;
};

// Parses text, the manifest file name: the empty text, or a message that names
// the file and what is wrong (where the JSON does not parse, or which value
// does not belong in a manifest).
std::string parse_manifest(std::string_view text, const std::string& name, manifest& out);

// Reads the manifest file at path like parse_manifest; a file too large for
// a manifest is refused before it is read whole.
std::string read_manifest(const std::string& path, manifest& out);
