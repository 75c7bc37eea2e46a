// The operating-system calls of the tool: os_files_and_commands_posix.cpp or
// os_files_and_commands_windows.cpp, chosen by the build.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Called first in a run: puts standard output and standard error into the mode
// the tool writes them: the same bytes on every system, no CR LF of a text mode.
void init_process();

// What makes a file the same file through any spelling, link or directory: the
// device and inode, or the volume serial number and file index.
struct file_id {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
};
inline bool operator==(const file_id& a, const file_id& b) {
  return a.volume == b.volume && a.index == b.index;
}

// The identity of the file path names (through links); false when there is none.
bool file_identity(const std::string& path, file_id& id);
// The identity of an open file.
bool file_identity(std::FILE* file, file_id& id);
// Whether an open file is a regular file (not a device, pipe or terminal).
bool is_regular_file(std::FILE* file);
// Whether path names a regular file (through links).
bool is_regular_path(const std::string& path);
// Whether something is at path that writing over it or deleting it could
// lose: anything but a device, a dangling link included.
bool holds_data(const std::string& path);

// Makes a fresh directory inside parent, named pagestow- and six random
// characters, and sets dir to its path. False when none can be made.
bool make_private_dir(const std::string& parent, std::string& dir);
// Removes a directory; a failure is passed over.
void remove_dir(const char* dir);

// Sets a file's modification time to one second after the epoch.
void set_fixed_time(const std::string& path);

// An exclusive advisory lock on a directory, held on the open directory itself
// and released when the process ends. lock_directory waits until it has the
// lock; where the file system offers none, the run goes on without it.
using lock_handle = std::intptr_t;
constexpr lock_handle no_lock = -1;
lock_handle lock_directory(const std::string& dir);
void unlock_directory(lock_handle lock);

// Keeps the identity of an open file from passing to a new file while the run
// lasts: here by holding the file open until the process ends, since a freed
// inode number is given out again. On Windows a file index carries a sequence
// number that a reused slot does not repeat, and a file held open could not
// be replaced by another run, so the file is closed there.
void hold_identity(std::FILE* file);
// Whether two names in one directory name the same file: on Windows also
// names that differ only in the case of their letters.
bool same_name(const std::string& a, const std::string& b);
// Whether the last name in path is short enough for the file system of its
// directory.
bool name_fits(const std::string& path);
// Opens the file at path for writing in binary mode without creating or
// emptying it. Null when it cannot be opened; absent is then set when nothing
// is at path (or a directory on the way is missing).
std::FILE* open_existing(const std::string& path, bool& absent);
// The file that writing to path replaces: path itself, or the final target of
// the links it names.
std::string link_target(const std::string& path);
// Creates a new file in dir, named .pagestow- and six random characters (a
// name that does not grow with any other), open for writing in binary mode;
// sets temp_path. Null when none can be made, errno saying why. (create_file_beside, in paths.h,
// makes it in the directory of a target.)
std::FILE* create_file_in(const std::string& dir, std::string& temp_path);
// Gives an open file the permission bits of the file at like, set-user-ID,
// set-group-ID and sticky bits included, or those a newly created file gets
// when nothing is at like.
void copy_permissions(std::FILE* file, const std::string& like);
// Moves the file at from onto to, replacing it in one step; false (errno
// saying why) when it cannot.
bool replace_file(const std::string& from, const std::string& to);
// Removes the regular file at path (never a link or a directory) only while it
// is the file id. False when that file is still there because it cannot be
// removed. Safe in a signal handler.
bool remove_file_if(const char* path, const file_id& id);

// The characters that separate the names in a path: '/', and on Windows '\\'.
extern const char path_separators[];

// The directory part of a path: "." for a bare name, the root for a name in it.
inline std::string directory_of(const std::string& path) {
  std::size_t cut = path.find_last_of(path_separators);
  if (cut == std::string::npos) return ".";
  if (cut == 0) return path.substr(0, 1);
  return path.substr(0, cut);
}
// The last name of a path.
inline std::string base_name(const std::string& path) {
  std::size_t cut = path.find_last_of(path_separators);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The path as the command interpreter reads it as one word: as it is when it
// is plainly safe, else quoted. The empty text when the path cannot be passed
// safely at all. (command_word, in paths.h, is what the stages call.)
std::string interpreter_word(std::string_view path);

// SIGINT, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and the closing of
// the console) call on_interrupt, so it must do only what a signal handler may
// and never return. Every command still running is ended first, with all it
// started, and waited for.
void catch_interrupts(void (*on_interrupt)(int signal));
// While held, an interrupt waits, and comes when it is let go.
void hold_interrupts(bool hold);

// How many commands the run may have running at once: the processors the
// process may use (its CPU affinity), at least 1 and at most max_commands. On
// Windows 1 (doc/windows.md says why).
constexpr int max_commands = 64;
int command_slots();
// A command run through the system command interpreter, in a process group (on
// Windows a job) of its own, while the run goes on.
using command_handle = std::intptr_t;
constexpr command_handle no_command = -1;
// Starts command; no_command when it cannot start, which its caller sees only
// by the missing result.
command_handle start_command(const std::string& command);
// A started command that has ended, which is then forgotten; with wait, waits
// for one to end. no_command when none has ended (or, with wait, none runs).
command_handle ended_command(bool wait);
// Ends a started command and everything it started, and waits for them.
void end_command(command_handle command);
// Ends the process by signal, with that signal's default action.
[[noreturn]] void end_by_signal(int signal);
// Removes a file from a signal handler; a failure is passed over.
void remove_file_now(const char* path);
