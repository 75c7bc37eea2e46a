// How a run ends when something fails or it is interrupted: the message, the
// removal of what the run registered, the exit.
#pragma once
#include <cstdio>
#include <string>

#include "pagestow/os_files_and_commands.h"

// Prints a message on standard output, exactly as given, or adds it to the
// text that hold_messages named.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Messages go to log until hold_messages(nullptr): those of a resource whose
// turn on standard output has not come yet.
void hold_messages(std::string* log);
// Prints what log holds, in the resource's turn, and empties it.
void release_messages(std::string& log);

// Closes the output stream registered with set_cleanup_stream, removes what is
// registered for a failure, and ends the process with status 1. The caller
// prints its message first.
[[noreturn]] void fatal_exit();

// Called by fatal_exit before anything else is done: the order of the
// resources in flight, which lets earlier ones finish first. Set by the
// pipeline.
extern void (*before_failure)();

// Tests and fuzz harnesses install a hook that leaves fatal_exit by throwing
// instead of ending the process. The program never sets it.
extern void (*fatal_hook)();

// A path that the run removes when it fails or is interrupted (on_failure
// false: only when it is interrupted); directories are removed after files,
// the latest first. Returns a slot for drop_cleanup. There is room for the
// files of every compression in flight.
int add_cleanup(const std::string& path, bool directory, bool on_failure);
// The previous output at path: removed on a failure or an interrupt only while
// path still names the file id, since another run may have replaced it. A
// failure that cannot remove it says so. Returns a slot for drop_cleanup.
int add_output_cleanup(const std::string& path, const file_id& id);
void drop_cleanup(int slot);
// The stream that fatal_exit closes before it removes anything, since an open
// file cannot be removed everywhere.
void set_cleanup_stream(std::FILE* stream);

// Removes everything registered and ends the process by the signal. Runs inside
// the signal handler.
[[noreturn]] void interrupted_exit(int signal);
