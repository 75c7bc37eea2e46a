// pagestow-serve's own system calls on POSIX systems.
#include "pagestow-serve/os_watch_and_listen.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>

#ifdef __linux__
#include <sys/inotify.h>
#include <sys/vfs.h>
#endif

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

#ifdef __linux__

namespace {

// File systems whose changes made elsewhere the kernel does not tell of.
bool on_network_file_system(const std::string& folder) {
  struct statfs fs;
  if (statfs(folder.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE (sshfs and the like)
    case 0x01021997:  // 9P (virtual machines' shared folders)
      return true;
    default:
      return false;
  }
}

}  // namespace

struct folder_watch::system_part {
  int fd = -1;
  std::string why_not;  // when fd could not be made
};

folder_watch::folder_watch() : system_(new system_part) {
  system_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (system_->fd < 0) system_->why_not = std::string("inotify is not available (") + strerror(errno) + ")";
}

folder_watch::~folder_watch() {
  if (system_->fd >= 0) close(system_->fd);
}

std::string folder_watch::add(const std::vector<std::string>& folders) {
  if (system_->fd < 0) return system_->why_not;
  for (const std::string& folder : folders) {
    if (on_network_file_system(folder)) return folder + " is on a network file system";
    const uint32_t events = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                            IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    if (inotify_add_watch(system_->fd, folder.c_str(), events) >= 0) continue;
    if (errno == ENOENT || errno == ENOTDIR) continue;
    if (errno == ENOSPC) return "the system's limit of inotify watches is reached (fs.inotify.max_user_watches)";
    return "inotify cannot watch " + folder + " (" + strerror(errno) + ")";
  }
  return std::string();
}

bool folder_watch::wait(int milliseconds) {
  struct pollfd p = {system_->fd, POLLIN, 0};
  if (poll(&p, 1, milliseconds) <= 0) return false;
  // The events themselves do not matter: the files are looked at again.
  char buffer[8192];
  while (read(system_->fd, buffer, sizeof buffer) > 0) {
  }
  return true;
}

#else

struct folder_watch::system_part {};
folder_watch::folder_watch() : system_(new system_part) {}
folder_watch::~folder_watch() = default;
std::string folder_watch::add(const std::vector<std::string>&) {
  return "this system's notice of file changes is not used";
}
bool folder_watch::wait(int milliseconds) {
  poll(nullptr, 0, milliseconds);
  return false;
}

#endif
