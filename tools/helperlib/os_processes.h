// The operating-system calls that pagestow-serve and pagestow-check share
// (os_processes_posix.cpp or os_processes_windows.cpp, chosen by the build): the program's
// own path, running pagestow with its output captured, and Ctrl-C.
#pragma once
#include <cstdint>
#include <functional>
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
  std::string output;    // standard output and standard error, in order
};

// Runs program with arguments (no command interpreter) and waits for it.
process_result run_program(const std::string& program, const std::vector<std::string>& arguments);

// Calls stop once, from a thread of its own, on Ctrl-C or a termination
// request, with the exit status a shell expects then (130 after Ctrl-C, 143
// after a termination request). Call before any other thread is started.
void on_interrupt(std::function<void(int exit_status)> stop);
