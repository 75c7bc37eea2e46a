// The run driver: the per-resource pipeline and the shared per-resource state.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "command_line.h"
#include "emit.h"

constexpr std::size_t content_capacity = 10'000'000;
constexpr std::size_t max_path_length = 999;

extern unsigned char content_buffer[];
extern std::size_t content_length;
extern std::string current_path;
extern bool metadata_removed;
extern bool content_compressed;

// Deletes the output file (when it was opened and is a regular file) and ends
// the process with status 1. The caller prints its message first.
[[noreturn]] void fatal_exit();

// Tests and fuzz harnesses install a hook that leaves fatal_exit by throwing
// instead of ending the process. The program never sets it.
extern void (*fatal_hook)();

// Prints a message on standard output, exactly as given.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The path under which an entry's file is opened: input_dir, '/', name.
std::string entry_path(const file_entry& entry);

// Whether path names an existing file that is the file st describes (the same
// device and inode).
bool same_file(const struct stat& st, const std::string& path);
// Whether st describes the file of one of the entries.
bool is_input_file(const struct stat& st);

bool is_expandable(std::string_view name);
void process_entry(std::size_t k);

// The whole run; returns the exit status 0 (every failure ends in fatal_exit).
int run(int argc, const char* const* argv);
