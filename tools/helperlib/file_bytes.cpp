/*
 * Opens a path through open_regular_file, whose verdict on the kind of path picks the refusal
 * text, then copies it in blocks until the end, the limit or an error. An empty return means
 * success, which is all that read_file tests.
 */
#include "helperlib/file_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "helperlib/os_processes.h"

std::string read_regular_file(const std::string& path, std::string& bytes, std::size_t limit, bool* cut) {
  bytes.clear();
  if (cut) *cut = false;
  path_kind kind = path_kind::regular;
  int error = 0;
  std::FILE* f = open_regular_file(path, kind, error);
  switch (kind) {
    case path_kind::regular:
      break;
    case path_kind::missing:
      return path + ": " + std::strerror(error ? error : ENOENT);
    case path_kind::folder:
      return path + ": it is a folder, not a file";
    case path_kind::fifo:
      return path + ": it is a FIFO (a named pipe), not a file";
    case path_kind::device:
      return path + ": it is a device, not a file";
    case path_kind::other:
      return path + ": it is not a regular file";
  }
  if (!f) return path + ": " + std::strerror(error);
  // Read in blocks up to the limit, whatever size the file claims; one byte past
  // it tells whether there is more. The blocks are the only buffer.
  std::setvbuf(f, nullptr, _IONBF, 0);
  char block[65536];
  bool more = false;
  for (std::size_t n; !more && (n = std::fread(block, 1, sizeof block, f)) > 0;) {
    // The subtraction cannot wrap, as bytes never grows past limit. With limit 5 and a file of 6
    // bytes, n is 6, kept 5 and more true; where a block ends exactly at the limit, the one-byte
    // read decides.
    std::size_t kept = std::min(n, limit - bytes.size());
    bytes.append(block, kept);
    more = kept < n || (bytes.size() == limit && std::fread(block, 1, 1, f) == 1);
  }
  // Taken before fclose, which may overwrite errno.
  error = errno;
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    bytes.clear();
    return path + ": " + std::strerror(error);
  }
  if (cut) *cut = more;
  return std::string();
}

bool read_file(const std::string& path, std::string& bytes, std::size_t limit) {
  return read_regular_file(path, bytes, limit).empty();
}
