// The private directory of a helper program's runs of pagestow: the output and
// gzip's temporary files. It is made by the program, held open from then on,
// and emptied and removed through what it holds, so a path that has come to
// name something else (a link put in its place) is never followed.
#pragma once
#include <mutex>
#include <string>

#include "helperlib/os_processes.h"

class private_dir {
 public:
  private_dir() = default;
  private_dir(const private_dir&) = delete;
  private_dir& operator=(const private_dir&) = delete;
  ~private_dir() { remove(); }

  // Makes the directory in parent; false when it cannot be made.
  bool make(const std::string& parent);
  const std::string& path() const { return dir.path; }

  // Before each run: the empty text when the directory is still in its place
  // (made again when something removed it) with the subdirectory subdir in it,
  // else the message why no run may write there.
  std::string ready(const std::string& subdir);

  // Removes what the directory holds and the directory. Safe to call from the
  // stopping thread and more than once; no run is ready after it.
  void remove();

 private:
  std::mutex mutex;
  held_dir dir;
  bool removed = false;
};
