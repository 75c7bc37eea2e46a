// The operating-system calls of pagestow-serve: the program's own path,
// running pagestow with its output captured, the listening socket, and Ctrl-C.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The path of the running program, or the empty text when the system cannot tell.
std::string executable_path();

// What one look at a path (through links) tells of the file there.
struct path_status {
  bool regular = false;        // a regular file, not a directory or device
  std::uintmax_t size = 0;     // of a regular file
  std::int64_t modified = 0;   // nanoseconds since 1970
};
// False when nothing is at path.
bool look_at_path(const std::string& path, path_status& status);
// The time now, as look_at_path gives times.
std::int64_t time_now();

// The name of an executable in a directory: "dir/name", with ".exe" on Windows.
std::string executable_in(const std::string& dir, const std::string& name);

struct process_result {
  bool started = false;  // false: the program could not be started at all
  int exit_status = -1;  // the exit status when it ended normally
  int signal = 0;        // the signal that ended it, else 0
  std::string output;    // standard output and standard error, in order
};

// Runs program with arguments (no command interpreter) and waits for it.
process_result run_program(const std::string& program, const std::vector<std::string>& arguments);

// Sets the options of a listening socket before it is bound: its port can be
// taken again at once after an earlier server ended, but never shared with one
// that still listens; and the connections it accepts send small answers at
// once instead of waiting for the client's acknowledgement.
void set_listening_options(std::intptr_t socket);
// Lets a socket that listens already hold many connections not yet accepted,
// so that a browser's burst of connections finds room (where the system
// allows a second listen; elsewhere it changes nothing).
void widen_listen_queue(std::intptr_t socket);

// Calls stop once, from a thread of its own, on Ctrl-C or a termination
// request, with the exit status a shell expects then (130 after Ctrl-C, 143
// after a termination request). Call before any other thread is started.
void on_interrupt(std::function<void(int exit_status)> stop);
