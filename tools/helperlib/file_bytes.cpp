#include "helperlib/file_bytes.h"

#include <algorithm>
#include <cstdio>

bool read_file(const std::string& path, std::string& bytes, std::size_t limit) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  char block[65536];
  for (std::size_t n; bytes.size() < limit && (n = std::fread(block, 1, sizeof block, f)) > 0;)
    bytes.append(block, std::min(n, limit - bytes.size()));
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}
