// The paths that requests asked for and no resource answers, with how often:
// what a page (or a client such as a browser asking for /favicon.ico) expects
// that the site does not hold. Bounded, so that a scanner cannot grow it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct not_found_count {
  std::string path;
  std::uint64_t requests = 0;
};

struct not_found_list {
  std::vector<not_found_count> paths;  // the most requested first, ties by path
  std::uint64_t others = 0;            // requests for paths beyond the bound
};

// Safe to use from every connection's thread.
class not_found_paths {
 public:
  explicit not_found_paths(std::size_t most_paths = 100) : most_(most_paths) {}

  // Counts a request for path; a path not yet held once the bound is reached
  // counts among the others.
  void record(const std::string& path);
  void clear();
  not_found_list list() const;

 private:
  const std::size_t most_;
  mutable std::mutex mutex_;
  std::map<std::string, std::uint64_t> counts_;
  std::uint64_t others_ = 0;
};
