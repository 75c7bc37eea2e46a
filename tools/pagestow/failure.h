// How a run ends when something fails or it is interrupted: the message, the
// removal of what the run registered, the exit.
#pragma once
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include "pagestow/os_files_and_commands.h"

// A path registered for removal. Fixed slots that a signal handler can walk:
// the path stays put while its slot is active.
struct cleanup_slot {
  char* path = nullptr;
  bool directory = false;
  bool on_failure = false;
  bool only_if_same = false;  // the previous output: removed only while it is the file id
  file_id id;
  volatile std::sig_atomic_t active = 0;
};

// There is room for the files of every compression in flight.
constexpr int cleanup_slots = 4 * max_commands + 16;

// The run's messages and what its end removes; one per run, inside the run's
// object.
struct run_failure {
  run_failure() = default;
  run_failure(const run_failure&) = delete;
  run_failure& operator=(const run_failure&) = delete;
  ~run_failure();

  cleanup_slot cleanup[cleanup_slots];
  std::FILE* cleanup_stream = nullptr;
  // Whether standard output stands at the start of a line, for a message that
  // follows one printed without a line end.
  bool at_line_start = true;
  std::string* held_log = nullptr;
  // Called by fatal_exit before anything else is done: the order of the
  // resources in flight, which lets earlier ones finish first. Set by the
  // gzip queue.
  std::function<void()> before_failure;
  // Tests and fuzz harnesses install a hook that leaves fatal_exit by throwing
  // instead of ending the process. The program never sets it.
  void (*fatal_hook)() = nullptr;
};

// Prints a message on standard output, exactly as given, or adds it to the
// text that hold_messages named.
void print(run_failure& f, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Messages go to log until hold_messages(nullptr): those of a resource whose
// turn on standard output has not come yet.
void hold_messages(run_failure& f, std::string* log);
// Prints what log holds, in the resource's turn, and empties it.
void release_messages(run_failure& f, std::string& log);

// Closes the output stream registered with set_cleanup_stream, removes what is
// registered for a failure, and ends the process with status 1. The caller
// prints its message first.
[[noreturn]] void fatal_exit(run_failure& f);

// A path that the run removes when it fails or is interrupted (on_failure
// false: only when it is interrupted); directories are removed after files,
// the latest first. Returns a slot for drop_cleanup.
int add_cleanup(run_failure& f, const std::string& path, bool directory, bool on_failure);
// The previous output at path: removed on a failure or an interrupt only while
// path still names the file id, since another run may have replaced it. A
// failure that cannot remove it says so. Returns a slot for drop_cleanup.
int add_output_cleanup(run_failure& f, const std::string& path, const file_id& id);
void drop_cleanup(run_failure& f, int slot);
// The stream that fatal_exit closes before it removes anything, since an open
// file cannot be removed everywhere.
void set_cleanup_stream(run_failure& f, std::FILE* stream);

// From now on an interrupt removes everything registered in f and ends the
// process by the signal. f must outlive the process's run.
void remove_on_interrupt(run_failure& f);
