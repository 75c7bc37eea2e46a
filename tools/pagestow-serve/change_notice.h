// Whether the site's files can have changed since the last look, told
// without a look at each: each request would otherwise cost a look at every
// file (and a walk of a whole folder), which is most of its time.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pagestow-serve/os_watch_and_listen.h"
#include "pagestow-serve/watch.h"

class change_notice {
 public:
  // True when the system's notice covered every file and folder before this
  // call and told of no change since the last: the files are as the last look
  // found them. False when a look is due: a change came, something is not
  // covered (a link on the way, a file with a second name, a network file
  // system, a system that tells late), or was covered only now.
  // version: another number for another list of files (each is looked up
  // only while the list is new to it); besides: more files to cover (a rules
  // file outside the folders).
  bool quiet(const std::vector<file_state>& files, std::uint64_t version, const std::vector<std::string>& folders,
             const std::vector<std::string>& besides = {});

 private:
  std::unique_ptr<folder_watch> watch_;
  std::set<std::string> folders_;  // watched
  std::set<std::string> files_;    // covered by their folder's watch, as they were at the last change
  std::uint64_t covered_version_ = 0;  // the list of files all covered, when files_ was last filled
  bool all_covered_ = false;
};
