// pagestow-serve's own system calls on Windows.
#include "pagestow-serve/os_watch_and_listen.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <vector>

namespace {
// A FILETIME, 100 ns since 1601, as nanoseconds since 1970.
std::int64_t nanoseconds_since_1970(FILETIME t) {
  // The two 32-bit halves are joined; the high one is widened first, since shifting it by 32 in
  // its own type would be undefined.
  const std::int64_t ticks = (static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  // The constant is the distance from 1601 to 1970 in ticks of 100 ns. A tick count 10000000 above
  // it is one second later and gives 1000000000.
  return (ticks - 116444736000000000LL) * 100;
}
}  // namespace

// Works in two steps: size and write time come from the path alone, the rest needs a handle. False
// is returned only when the first step fails.
bool look_at_path(const std::string& path, path_status& status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  status.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  status.size = status.regular ? (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow : 0;
  status.modified = nanoseconds_since_1970(data.ftLastWriteTime);
  // The change time and the file's index need the file opened (for its
  // attributes only, shared with every writer).
  const HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A file that cannot be opened still exists, so the answer stays true; changed, device and file
  // keep what the caller had in them, 0 in a new path_status.
  if (h == INVALID_HANDLE_VALUE) return true;
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    FILETIME changed;
    // The change time comes as one 64-bit number in the same unit as a FILETIME; it is split so
    // that the conversion above can be reused.
    changed.dwLowDateTime = static_cast<DWORD>(basic.ChangeTime.QuadPart);
    changed.dwHighDateTime = static_cast<DWORD>(basic.ChangeTime.QuadPart >> 32);
    status.changed = nanoseconds_since_1970(changed);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    // The index is unique only within its volume, so both are needed to recognise a file.
    status.device = info.dwVolumeSerialNumber;
    status.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  CloseHandle(h);
  return true;
}

// Goes through the same conversion as the file times, so the two can be compared directly.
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

// Polls first, because the time limit belongs to this one call and not to the socket. As on POSIX,
// fewer bytes than asked for may come.
long receive_some(std::intptr_t socket, char* data, std::size_t size, int timeout_ms) {
  WSAPOLLFD p{static_cast<SOCKET>(socket), POLLRDNORM, 0};
  const int ready = WSAPoll(&p, 1, timeout_ms);
  if (ready == 0) return -2;
  if (ready < 0) return -1;
  // recv takes an int, so a request above 1 GiB is cut to that; the count then also fits the
  // 32-bit long of Windows.
  const int n = recv(static_cast<SOCKET>(socket), data, static_cast<int>(size > 1 << 30 ? 1 << 30 : size), 0);
  return n < 0 ? -1 : static_cast<long>(n);
}

bool send_all(std::intptr_t socket, const char* data, std::size_t size) {
  while (size > 0) {
    // Large data goes out in pieces of at most 1 GiB, for the int parameter: 2.5 GiB take at least
    // three calls.
    const int n = send(static_cast<SOCKET>(socket), data, static_cast<int>(size > 1 << 30 ? 1 << 30 : size), 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void set_send_timeout(std::intptr_t socket, int timeout_ms) {
  // Windows expects this option as a DWORD of milliseconds, not as the timeval of POSIX.
  const DWORD t = static_cast<DWORD>(timeout_ms);
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&t), sizeof t);
}

void end_sending(std::intptr_t socket) { shutdown(static_cast<SOCKET>(socket), SD_SEND); }

void end_receiving(std::intptr_t socket) { shutdown(static_cast<SOCKET>(socket), SD_RECEIVE); }

std::uint64_t raise_open_file_limit() {
  // Each connection holds a thread or three: this bounds them as a desktop
  // system's limit of open files would.
  return 16384;
}

void close_connection(std::intptr_t socket) { closesocket(static_cast<SOCKET>(socket)); }

std::string peer_address(std::intptr_t socket) {
  sockaddr_storage a{};
  int size = sizeof a;
  if (getpeername(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&a), &size) != 0) return std::string();
  char text[64] = "";
  // Goes in as the room in text and comes back as the length written.
  DWORD length = sizeof text;
  // The port is left out of the text when it is 0.
  if (a.ss_family == AF_INET) reinterpret_cast<sockaddr_in*>(&a)->sin_port = 0;
  if (a.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(&a)->sin6_port = 0;
  // With the port cleared an IPv6 address is written without the brackets that would otherwise set
  // it off from the port.
  if (WSAAddressToStringA(reinterpret_cast<sockaddr*>(&a), static_cast<DWORD>(size), nullptr, text, &length) != 0)
    return std::string();
  return text;
}

namespace {

// One folder watched: its handle, the read in flight and the event it sets.
struct watched_folder {
  // While a read is in flight the system writes into overlapped and buffer, so the object must
  // stay at one address; that is why the folders are held through pointers.
  HANDLE folder = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED overlapped{};
  // ReadDirectoryChangesW requires a buffer aligned to a DWORD.
  alignas(DWORD) char buffer[16384];
};

constexpr DWORD notify_filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                FILE_NOTIFY_CHANGE_ATTRIBUTES;

// Starts the next asynchronous read and returns at once; the event is set when a change arrives.
// It may only be called when no read is in flight, since it overwrites overlapped. Changes between
// two reads are not missed: the system collects them for the open handle.
bool start_read(watched_folder& w) {
  ResetEvent(w.event);
  w.overlapped = OVERLAPPED{};
  w.overlapped.hEvent = w.event;
  // FALSE limits the watch to the folder itself; folders below it have to be added on their own.
  return ReadDirectoryChangesW(w.folder, w.buffer, sizeof w.buffer, FALSE, notify_filter, nullptr, &w.overlapped,
                               nullptr) != 0;
}

}  // namespace

struct folder_watch::system_part {
  std::vector<std::unique_ptr<watched_folder>> folders;
};

folder_watch::folder_watch() : system_(new system_part) {}

folder_watch::~folder_watch() {
  for (auto& w : system_->folders) {
    // CancelIo reaches only reads started by the calling thread, so the thread that destroys the
    // watch should be the one that called add and wait.
    CancelIo(w->folder);
    DWORD ignored = 0;
    // Waits until the read has really ended. Freeing the buffer earlier would let the system write
    // into memory given back.
    GetOverlappedResult(w->folder, &w->overlapped, &ignored, TRUE);
    CloseHandle(w->folder);
    CloseHandle(w->event);
  }
}

std::string folder_watch::add(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    // One wait covers them all, and it takes at most 64 handles.
    if (system_->folders.size() >= MAXIMUM_WAIT_OBJECTS) return "the files lie in more than 64 folders";
    // Two equal slashes at the front, of either kind, mark a share; a single one is a path on the
    // current drive.
    if (folder.size() >= 2 && (folder[0] == '\\' || folder[0] == '/') && folder[1] == folder[0])
      return folder + " is on a network share";
    auto w = std::make_unique<watched_folder>();
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFile open a folder at all, and
    // FILE_FLAG_OVERLAPPED lets the read run in the background.
    w->folder = CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (w->folder == INVALID_HANDLE_VALUE) continue;  // not there (yet)
    // A network drive mapped to a letter does not show in the spelling of the path, so the system
    // is asked.
    if (GetDriveTypeA((folder + "\\").c_str()) == DRIVE_REMOTE) {
      CloseHandle(w->folder);
      return folder + " is on a network drive";
    }
    // A manual-reset event, not yet set: the waits leave it set, so wait can first wait on all
    // events and then test each one. start_read resets it.
    w->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The folder is not in the list yet, so the destructor would not close these handles.
    if (!w->event || !start_read(*w)) {
      if (w->event) CloseHandle(w->event);
      CloseHandle(w->folder);
      return "ReadDirectoryChangesW cannot watch " + folder;
    }
    system_->folders.push_back(std::move(w));
  }
  return std::string();
}

bool folder_watch::wait(int milliseconds) {
  // Waiting on zero handles fails at once, which would turn a caller's loop into a busy one; the
  // sleep keeps its pace.
  if (system_->folders.empty()) {
    Sleep(static_cast<DWORD>(milliseconds));
    return false;
  }
  std::vector<HANDLE> events;
  for (auto& w : system_->folders) events.push_back(w->event);
  DWORD got = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE,
                                     static_cast<DWORD>(milliseconds));
  // Both the timeout and a failure are numbers above the possible indexes, which end at 63, so
  // this one test covers them.
  if (got >= WAIT_OBJECT_0 + events.size()) return false;
  // Every folder that noticed a change is read again; what changed does not
  // matter, the files are looked at.
  for (auto& w : system_->folders) {
    // The wait names only one of the events that are set, so each is tested without waiting. If
    // two folders changed, both reads are restarted in this call.
    if (WaitForSingleObject(w->event, 0) != WAIT_OBJECT_0) continue;
    DWORD ignored = 0;
    // Only finishes the read. Its outcome is ignored because even a buffer too small for the
    // changes, reported as 0 bytes, means that something changed.
    GetOverlappedResult(w->folder, &w->overlapped, &ignored, FALSE);
    start_read(*w);
  }
  return true;
}

// ReadDirectoryChangesW tells of a change after the call that made it has
// returned: a request cannot trust that no notice means no change.
bool folder_watch::watch_at_once(const std::string&) { return false; }
// Nothing is lost in this sense, as watch_at_once never takes on a watch here.
bool folder_watch::lost_some() { return false; }

// The connections to the device of --proxy.

std::intptr_t connect_to_host(const std::string& host, int port, int connect_ms, int send_ms, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const int looked = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (looked != 0) {
    error = "the name " + host + " is not known (error " + std::to_string(looked) + ")";
    return -1;
  }
  // Milliseconds in 64 bits, taken once after the lookup, so all addresses share connect_ms.
  const ULONGLONG start = GetTickCount64();
  error = "no connection could be made";
  SOCKET s = INVALID_SOCKET;
  for (addrinfo* a = found; a && s == INVALID_SOCKET; a = a->ai_next) {
    s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) continue;
    // Connected without blocking, so that the wait is bounded.
    u_long nonblocking = 1;
    ioctlsocket(s, FIONBIO, &nonblocking);
    // Winsock reports a connection under way as WSAEWOULDBLOCK, where POSIX has EINPROGRESS.
    int failure = connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0 ? 0 : WSAGetLastError();
    if (failure == WSAEWOULDBLOCK) {
      const ULONGLONG spent = GetTickCount64() - start;
      WSAPOLLFD p{s, POLLWRNORM, 0};
      // Compared before subtracting because the numbers are unsigned: 3200 ms spent of 3000 would
      // wrap to a huge wait; instead it polls once with 0.
      const int ready = WSAPoll(&p, 1, spent < static_cast<ULONGLONG>(connect_ms) ? static_cast<INT>(connect_ms - spent) : 0);
      int size = sizeof failure;
      if (ready == 0) {
        failure = WSAETIMEDOUT;
      } else if (ready < 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &size) != 0) {
        // From the failed call itself; when getsockopt succeeds, failure already holds the
        // connection's own error or 0.
        failure = WSAGetLastError();
      } else if (failure == 0 && (p.revents & (POLLERR | POLLHUP)) != 0) {
        // The poll can show an error or hangup while SO_ERROR reads 0; without this case such a
        // socket would pass for connected.
        failure = WSAECONNREFUSED;
      }
    }
    if (failure != 0) {
      error = failure == WSAETIMEDOUT ? std::string("the connection was not taken in time")
                                      : "no connection could be made (error " + std::to_string(failure) + ")";
      closesocket(s);
      s = INVALID_SOCKET;
      continue;
    }
    // Blocking again, so that send_all waits for room and the limit on sends below takes effect.
    nonblocking = 0;
    ioctlsocket(s, FIONBIO, &nonblocking);
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    const DWORD bound = static_cast<DWORD>(send_ms);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound);
  }
  freeaddrinfo(found);
  // INVALID_SOCKET is an unsigned value, so it is turned into the -1 that callers test for on both
  // systems.
  return s == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(s);
}
