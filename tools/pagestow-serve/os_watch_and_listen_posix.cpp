// pagestow-serve's own system calls on POSIX systems.
#include "pagestow-serve/os_watch_and_listen.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/inotify.h>
#include <sys/vfs.h>
#endif

// Uses stat, so a link is followed to its target. On failure status is left untouched; on success
// every field is set.
bool look_at_path(const std::string& path, path_status& status) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  status.regular = S_ISREG(st.st_mode);
  // The size the system gives for a directory or device says nothing about content, so it is
  // reported as 0.
  status.size = status.regular ? static_cast<std::uintmax_t>(st.st_size) : 0;
#ifdef __APPLE__
  const struct timespec& t = st.st_mtimespec;
  const struct timespec& c = st.st_ctimespec;
#else
  const struct timespec& t = st.st_mtim;
  const struct timespec& c = st.st_ctim;
#endif
  // Widened before the multiplication, which would overflow a 32-bit time_t: 1 s and 500000000 ns
  // become 1500000000.
  status.modified = static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  status.changed = static_cast<std::int64_t>(c.tv_sec) * 1000000000 + c.tv_nsec;
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.file = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

// Reads the wall clock, since the result has to be comparable with file times; a monotonic clock
// counts from another start.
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

// Waits with poll, then makes one recv, so it may return fewer bytes than asked for. A closed or
// failed connection also ends the poll; recv then tells the two apart as 0 or -1.
long receive_some(std::intptr_t socket, char* data, std::size_t size, int timeout_ms) {
  pollfd p{static_cast<int>(socket), POLLIN, 0};
  int ready;
  // A signal that interrupts the call is no failure of the connection, so the call is repeated;
  // recv below is treated alike.
  while ((ready = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  // Kept apart from 0, which tells of the end of the stream, so that a caller can wait again.
  if (ready == 0) return -2;
  if (ready < 0) return -1;
  ssize_t n;
  while ((n = recv(static_cast<int>(socket), data, size, 0)) < 0 && errno == EINTR) {
  }
  return n < 0 ? -1 : static_cast<long>(n);
}

// One send may take only part of the data, so the loop moves on by what was taken. A size of 0
// succeeds without a call.
bool send_all(std::intptr_t socket, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; the SIGPIPE sent
    // otherwise would by default end the whole server.
    const ssize_t n = send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A send that ran into the limit of set_send_timeout fails with EAGAIN and ends here as well,
    // possibly after part of the data has gone out.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void set_send_timeout(std::intptr_t socket, int timeout_ms) {
  // Split into seconds and microseconds: 1500 ms become 1 s and 500000 us. A time of 0 means no
  // limit to the system.
  struct timeval t;
  t.tv_sec = timeout_ms / 1000;
  t.tv_usec = (timeout_ms % 1000) * 1000;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

// The descriptor stays open and can still receive; close_connection has to follow.
void end_sending(std::intptr_t socket) { shutdown(static_cast<int>(socket), SHUT_WR); }

void end_receiving(std::intptr_t socket) { shutdown(static_cast<int>(socket), SHUT_RD); }

// Tries the hard limit first, then a fixed 10240, and returns what the system accepted. With a
// soft limit of 256 and an unlimited hard one that is refused, the result is 10240.
std::uint64_t raise_open_file_limit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  struct rlimit raised = limit;
  raised.rlim_cur = limit.rlim_max;
  if (limit.rlim_cur < limit.rlim_max) {
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
      // limit is replaced only after setrlimit succeeded, so the value returned is the one in
      // force.
      limit = raised;
    } else if (limit.rlim_cur < 10240) {
      // Some systems refuse an unlimited soft limit (macOS: above OPEN_MAX).
      raised.rlim_cur = 10240;
      if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
  }
  // "Unlimited" is a marker of the system's own, returned as the largest number so that callers
  // can compare it like any other limit.
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<std::uint64_t>(limit.rlim_cur);
}

void close_connection(std::intptr_t socket) { close(static_cast<int>(socket)); }

std::string peer_address(std::intptr_t socket) {
  sockaddr_storage a{};
  socklen_t size = sizeof a;
  if (getpeername(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&a), &size) != 0) return std::string();
  // Stays empty for an address family other than the two below, which gives the "" for unknown.
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
  } else if (a.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
  }
  return text;
}

#ifdef __linux__

namespace {

// File systems whose changes made elsewhere the kernel does not tell of.
bool on_network_file_system(const std::string& folder) {
  // A folder that is not there fails here and counts as local; add then meets the same absence in
  // inotify_add_watch and skips it.
  struct statfs fs;
  if (statfs(folder.c_str(), &fs) != 0) return false;
  // Made unsigned so that constants with the top bit set, such as 0xFF534D42, match even where the
  // field is a signed 32-bit type.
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

// What the methods share on Linux: one inotify descriptor holds every watch, and lost carries news
// from wait, which reads the events, to lost_some.
struct folder_watch::system_part {
  int fd = -1;
  std::string why_not;  // when fd could not be made
  bool lost = false;    // a watch was dropped since lost_some() last said so
};

namespace {

// Besides plain writes this covers changed times and permissions (IN_ATTRIB), files renamed into
// place, as many editors save, and the end or move of the watched path itself.
constexpr uint32_t watched_events = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

folder_watch::folder_watch() : system_(new system_part) {
  // Non-blocking, so that the reading loop in wait ends once the queue is empty; closed on exec,
  // so that programs started by the server do not inherit it.
  system_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (system_->fd < 0) system_->why_not = std::string("inotify is not available (") + strerror(errno) + ")";
}

folder_watch::~folder_watch() {
  if (system_->fd >= 0) close(system_->fd);
}

// Stops at the first folder that cannot be watched; those before it stay watched. Adding a folder
// again does no harm: inotify keeps one watch for it.
std::string folder_watch::add(const std::vector<std::string>& folders) {
  if (system_->fd < 0) return system_->why_not;
  for (const std::string& folder : folders) {
    if (on_network_file_system(folder)) return folder + " is on a network file system";
    if (inotify_add_watch(system_->fd, folder.c_str(), watched_events) >= 0) continue;
    if (errno == ENOENT || errno == ENOTDIR) continue;
    // For inotify ENOSPC means the user's number of watches, not a full disk, hence a text of its
    // own in place of strerror's.
    if (errno == ENOSPC) return "the system's limit of inotify watches is reached (fs.inotify.max_user_watches)";
    return "inotify cannot watch " + folder + " (" + strerror(errno) + ")";
  }
  return std::string();
}

bool folder_watch::wait(int milliseconds) {
  // Without inotify the descriptor is -1, which poll ignores: the call then just sleeps for the
  // given time and returns false.
  struct pollfd p = {system_->fd, POLLIN, 0};
  if (poll(&p, 1, milliseconds) <= 0) return false;
  // Which files changed does not matter, they are looked at again; only
  // whether a watch went with its folder or file.
  alignas(struct inotify_event) char buffer[8192];
  ssize_t n;
  // Reads until the queue is empty, so a burst of events counts as one change and does not wake
  // the next call again.
  while ((n = read(system_->fd, buffer, sizeof buffer)) > 0) {
    // Records vary in length: a fixed head, then len bytes of name. With a head of 16 bytes and a
    // len of 16, the next record begins at 32.
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      // After a move the watch follows the moved file and no longer the path, and after an
      // overflow events are missing; both count as lost, like a removed watch.
      if (event->mask & (IN_IGNORED | IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF)) system_->lost = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
  return true;
}

bool folder_watch::watch_at_once(const std::string& path) {
  if (system_->fd < 0 || on_network_file_system(path)) return false;
  return inotify_add_watch(system_->fd, path.c_str(), watched_events) >= 0;
}

// Reports and clears the mark. Only wait sets it, so a loss shows here after a wait has read its
// event.
bool folder_watch::lost_some() {
  const bool lost = system_->lost;
  system_->lost = false;
  return lost;
}

#else

struct folder_watch::system_part {};
folder_watch::folder_watch() : system_(new system_part) {}
folder_watch::~folder_watch() = default;
// The text is never empty, so a caller learns that it has to find changes by itself.
std::string folder_watch::add(const std::vector<std::string>&) {
  return "this system's notice of file changes is not used";
}
bool folder_watch::wait(int milliseconds) {
  // poll with no descriptors serves as a sleep in milliseconds, so a loop around wait keeps its
  // pace.
  poll(nullptr, 0, milliseconds);
  return false;
}
bool folder_watch::watch_at_once(const std::string&) { return false; }
bool folder_watch::lost_some() { return false; }

#endif

// The connections to the device of --proxy.

std::intptr_t connect_to_host(const std::string& host, int port, int connect_ms, int send_ms, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the lookup would list each address once for every type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int looked = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (looked != 0) {
    error = "the name " + host + " is not known (" + gai_strerror(looked) + ")";
    return -1;
  }
  timespec start;
  // One clock for all addresses: what the first attempt uses up is missing from the next one's
  // wait.
  clock_gettime(CLOCK_MONOTONIC, &start);
  error = "no connection could be made";
  int s = -1;
  for (addrinfo* a = found; a && s < 0; a = a->ai_next) {
    s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s < 0) continue;
    // Not inherited by the runs of pagestow; connected without blocking, so
    // that the wait is bounded.
    fcntl(s, F_SETFD, FD_CLOEXEC);
    // The flags are kept to be put back once the connection stands.
    const int flags = fcntl(s, F_GETFL);
    fcntl(s, F_SETFL, flags | O_NONBLOCK);
    int failure = connect(s, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (failure == EINPROGRESS) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      // The nanosecond part may be negative and still comes out right: from 4.9 s to 5.2 s gives
      // 1000 - 700 = 300 ms.
      const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      pollfd p{s, POLLOUT, 0};
      int ready;
      while ((ready = poll(&p, 1, static_cast<int>(spent < connect_ms ? connect_ms - spent : 0))) < 0 &&
             errno == EINTR) {
      }
      socklen_t size = sizeof failure;
      // A socket becomes writable on failure as well as on success, so SO_ERROR decides: it puts 0
      // or the cause into failure.
      if (ready == 0) {
        failure = ETIMEDOUT;
      } else if (ready < 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) {
        failure = errno;
      }
    }
    if (failure != 0) {
      // Overwritten by each failed address, so the caller reads about the last one tried.
      error = failure == ETIMEDOUT ? std::string("the connection was not taken in time")
                                   : std::string("no connection could be made (") + strerror(failure) + ")";
      close(s);
      s = -1;
      continue;
    }
    // Back to blocking: send_all takes EAGAIN for a failure, and the send limit set below only
    // acts on a blocking socket.
    fcntl(s, F_SETFL, flags);
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval bound{send_ms / 1000, (send_ms % 1000) * 1000};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  }
  freeaddrinfo(found);
  // After a success error may still hold text from the start or from an earlier address; only the
  // return value tells.
  return s;
}
