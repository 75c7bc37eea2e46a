// pagestow-serve's own system calls on Windows.
#include "pagestow-serve/os_watch_and_listen.h"

#include <winsock2.h>
#include <windows.h>

namespace {
// A FILETIME, 100 ns since 1601, as nanoseconds since 1970.
std::int64_t nanoseconds_since_1970(FILETIME t) {
  const std::int64_t ticks = (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return (ticks - 116444736000000000LL) * 100;
}
}  // namespace

bool look_at_path(const std::string& path, path_status& status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  status.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  status.size = status.regular ? (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow : 0;
  status.modified = nanoseconds_since_1970(data.ftLastWriteTime);
  return true;
}

std::int64_t time_now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return nanoseconds_since_1970(now);
}

void set_listening_options(std::intptr_t socket) {
  // SO_REUSEADDR would let a second server take a port in use here.
  BOOL on = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
             sizeof on);
  setsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void widen_listen_queue(std::intptr_t socket) { listen(static_cast<SOCKET>(socket), SOMAXCONN); }
