// pagestow-serve's own system calls on POSIX systems.
#include "pagestow-serve/os_watch_and_listen.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>

bool look_at_path(const std::string& path, path_status& status) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  status.regular = S_ISREG(st.st_mode);
  status.size = status.regular ? static_cast<std::uintmax_t>(st.st_size) : 0;
#ifdef __APPLE__
  const struct timespec& t = st.st_mtimespec;
#else
  const struct timespec& t = st.st_mtim;
#endif
  status.modified = static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  return true;
}

std::int64_t time_now() {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void set_listening_options(std::intptr_t socket) {
  // A port left in TIME_WAIT by an earlier server is taken again; without
  // SO_REUSEPORT a port that a server listens on is not.
  int on = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Accepted connections inherit it.
  setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void widen_listen_queue(std::intptr_t socket) { listen(static_cast<int>(socket), SOMAXCONN); }
