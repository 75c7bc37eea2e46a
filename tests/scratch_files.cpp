/*
 * Makes and removes a test's own directory and wraps the file, listing and shell calls that tests
 * make around it. A directory that cannot be made or a file that cannot be opened throws
 * std::runtime_error, so a test stops at the cause.
 */
#include "scratch_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

scratch_dir::scratch_dir() : path(make_temp_dir("pagestow-test")) {
  if (path.empty()) throw std::runtime_error("mkdtemp failed");
}

scratch_dir::~scratch_dir() {
  // Only the directory this object made, never through a link: read-only
  // directories made by a test are opened up first so that they go too.
  namespace fs = std::filesystem;
  // With an error_code the filesystem calls report instead of throwing; an exception leaving a
  // destructor would end the test program.
  std::error_code ec;
  if (path.empty() || fs::is_symlink(path, ec) || !fs::is_directory(path, ec)) return;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  // A directory gets its owner rights while the iterator stands on it, before the increment that
  // descends into it. Links are passed over because fs::permissions would change their target.
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path, ec);
}

void make_dirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) throw std::runtime_error("cannot make the directory " + path + ": " + ec.message());
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to nothing counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.push_back(e->d_name);
    }
    closedir(d);
  }
  // readdir gives no fixed order. A directory that cannot be opened yields an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

int run_shell(const std::string& cwd, const std::string& command) {
  std::string line = "cd '" + cwd + "' && " + command;
  int s = std::system(line.c_str());
  // A shell ended by a signal gives -1.
  return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}
