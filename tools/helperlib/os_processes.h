// The operating-system calls that pagestow-serve and pagestow-check share
// (os_processes_posix.cpp or os_processes_windows.cpp, chosen by the build): the program's
// own path, running pagestow with its output captured and ending it on a stop,
// the private directory of the runs, Ctrl-C, and opening a file a page or a user
// names without a FIFO or a device able to hang the read.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The path of the running program, or the empty text when the system cannot tell.
std::string executable_path();

// The name of an executable in a directory: "dir/name", with ".exe" on Windows.
std::string executable_in(const std::string& dir, const std::string& name);

struct process_result {
  bool started = false;  // false: the program could not be started at all
  int exit_status = -1;  // the exit status when it ended normally
  int signal = 0;        // the signal that ended it, else 0
  bool timed_out = false;  // ended because it ran longer than its limit
  bool stopped = false;    // ended, or never started, because the program is stopping
  std::string output;    // standard output and standard error, in order
};

// The children that a program's runs have started, shared with the thread that
// stops the program. Each runs in a process group of its own (a job object on
// Windows), so that a stop reaches everything it started, whoever the signal
// was sent to.
class running_children {
 public:
  // Ends every running child, waits until each is reaped, and lets no run
  // start from then on.
  void stop();

  // For run_program: the system's handles of the running children.
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  std::vector<std::intptr_t> running;
};

// What bounds one run.
struct run_control {
  running_children* children = nullptr;  // a stop ends the run; nullptr: nothing can
  int timeout_seconds = 0;               // a run still going then is ended; 0: no limit
};

// Runs program with arguments (no command interpreter) and waits for it.
process_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const run_control& control = run_control());

// A directory held open from its making on, so that what is removed in it is
// removed there, also after its path has come to name something else. On
// Windows the held directory cannot be renamed or removed by others.
struct held_dir {
  std::intptr_t handle = -1;
  std::string path;
};

// Makes a new directory only the owner can enter, named pagestow-XXXXXX, in
// parent, and holds it.
bool hold_new_dir(const std::string& parent, held_dir& dir);
// Whether the directory's path still names the held directory itself (not a
// link to one, not another directory). When nothing is there any more, a new
// directory is made and held instead, and the answer is yes.
bool held_dir_in_place(held_dir& dir);
// Makes sure the directory holds a subdirectory name (not a link: a link or a
// file there is removed first).
bool make_subdir(const held_dir& dir, const std::string& name);
// Removes everything the held directory holds (links as links, nothing through
// them), lets it go and removes it from its path when it is still there; a link
// put at its path is removed as a link.
void remove_held_dir(held_dir& dir);

// Calls stop once, from a thread of its own, on Ctrl-C or a termination
// request (a hangup, a closed console), with the exit status a shell expects
// then (128 plus the signal: 130 after Ctrl-C, 143 after a termination
// request; 143 on Windows for a closed console). A hangup that was
// ignored when the program started stays ignored. Call before any other thread
// is started.
void on_interrupt(std::function<void(int exit_status)> stop);

// What a path names, followed through links.
enum class path_kind { regular, missing, folder, fifo, device, other };

// Opens the file at path for reading in binary mode when it is a regular file
// (through links); kind tells what is there. Anything else is looked at, never
// read: a FIFO or a device is opened only without waiting, and only to see
// what it is. Null unless kind is regular; null with kind regular
// when it cannot be opened, error then holds the errno value.
std::FILE* open_regular_file(const std::string& path, path_kind& kind, int& error);
