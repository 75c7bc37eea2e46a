// The operating-system calls of pagestow-serve alone (os_watch_and_listen_posix.cpp or
// os_watch_and_listen_windows.cpp, chosen by the build): how a watched file
// looks, the time, and the listening socket. The calls it shares with
// pagestow-check come with them.
#pragma once
#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "helperlib/os_processes.h"

// What one look at a path (through links) tells of the file there.
struct path_status {
  bool regular = false;        // a regular file, not a directory or device
  std::uintmax_t size = 0;     // of a regular file
  std::int64_t modified = 0;   // nanoseconds since 1970
  // When the file's record last changed (a write, or its time set back), as
  // modified; 0 where the system keeps none.
  std::int64_t changed = 0;
  // Which file it is (device and inode, or volume and file index): another
  // after a rename over the path. 0 where unknown.
  std::uint64_t device = 0, file = 0;
};
// False when nothing is at path.
bool look_at_path(const std::string& path, path_status& status);
// The time now, as look_at_path gives times.
std::int64_t time_now();

// The system's notice of changes in folders: inotify on Linux,
// ReadDirectoryChangesW on Windows.
class folder_watch {
 public:
  folder_watch();
  ~folder_watch();
  folder_watch(const folder_watch&) = delete;
  folder_watch& operator=(const folder_watch&) = delete;
  // Watches the folders too (a folder not there is left out). Returns the
  // empty text, or why the system cannot tell of changes there: none on this
  // system, a network file system, the limit of watches reached.
  std::string add(const std::vector<std::string>& folders);
  // Waits at most the time for a change in a watched folder; true when one
  // came. The changes noticed until then are taken with it.
  bool wait(int milliseconds);

  // Watches one folder, or one file, where the system tells of a change
  // before the call that made it returns (inotify): then wait(0) at the
  // moment of a request tells of every edit made before it. False where it
  // cannot promise that (Windows tells later, a network file system not at
  // all) or the path cannot be watched.
  bool watch_at_once(const std::string& path);
  // Whether the system has dropped a watch since the last call (its folder or
  // file went away, or more changes came than it could hold): what was
  // watched is watched no longer.
  bool lost_some();

 private:
  struct system_part;
  std::unique_ptr<system_part> system_;
};

// Raises the soft limit of open files (descriptors, sockets among them) to
// the hard one; returns the limit now in force. Windows has no such limit:
// sockets take memory only, and the number returned is the server's own bound.
std::uint64_t raise_open_file_limit();

// Sets the options of a listening socket before it is bound: its port can be
// taken again at once after an earlier server ended, but never shared with one
// that still listens; and the connections it accepts send small answers at
// once instead of waiting for the client's acknowledgement.
void set_listening_options(std::intptr_t socket);
// Lets a socket that listens already hold many connections not yet accepted,
// so that a browser's burst of connections finds room (where the system
// allows a second listen; elsewhere it changes nothing).
void widen_listen_queue(std::intptr_t socket);

// The connections of the request gate (request_gate.cpp): each accepted
// connection is read by pagestow-serve itself.
// Receives up to size bytes within timeout_ms: the count, 0 at the end of
// the stream, -1 on failure, -2 when the time passed first.
long receive_some(std::intptr_t socket, char* data, std::size_t size, int timeout_ms);
// Sends every byte; false when the connection failed.
bool send_all(std::intptr_t socket, const char* data, std::size_t size);
// A send that makes no progress for the time fails (and send_all with it).
void set_send_timeout(std::intptr_t socket, int timeout_ms);
// Ends the sending half (the other end reads the end of the stream).
void end_sending(std::intptr_t socket);
// Ends the receiving half, from any thread: the next receive on it reads the
// end of the stream. A wait already under way ends at once on Linux, but not
// everywhere (not under Wine): waiters look again in short steps.
void end_receiving(std::intptr_t socket);
void close_connection(std::intptr_t socket);
// The address of the other end of a connection, without its port ("" when unknown).
std::string peer_address(std::intptr_t socket);

// The connections to the device of --proxy (proxy.cpp).
// A connection to host (a name is looked up; IPv4 or IPv6) at port, made
// within connect_ms; each send on it waits at most send_ms. -1 when none
// could be made, with why in error.
std::intptr_t connect_to_host(const std::string& host, int port, int connect_ms, int send_ms, std::string& error);
