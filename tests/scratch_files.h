// A scratch directory and the files in it, for every test that works with files:
// the unit tests of stages that read them and the tests that run a program.
#pragma once
#include <string>
#include <vector>

#include "test_support.h"

// A fresh directory under the system's temporary directory, removed with its
// contents when the object goes.
struct scratch_dir {
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  std::string path;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// A directory and the directories above it that are missing.
void make_dirs(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Names in a directory, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& path);

// Runs a command line through /bin/sh in cwd; returns its exit status.
int run_shell(const std::string& cwd, const std::string& command);
